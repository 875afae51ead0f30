// How the run's files and readouts write numbers and texts, and read the plug-in's
// readouts back: every output uses these, so that one number reads the same everywhere.
#pragma once

#include <charconv>
#include <string>

namespace analysis {

// The number a readout text begins with ("33.04%", "0.005 s"); NaN for "N/A" or empty.
double readout_number(const std::string& text);

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string csv_field(const std::string& text);
void append_csv_field(std::string& out, const std::string& text);

// Seconds of simulation time as the files write them: to the millisecond (the shortest
// step), without trailing zeros, never in exponent form: "299", "100000.5", "31536000".
std::string seconds_text(double seconds);

// A number as std::to_chars writes it, a value that rounds to zero without a sign ("-0.0"
// reads as another number); seconds as seconds_text() writes them.
void append_number(std::string& out, double value, std::chars_format format, int precision);
void append_seconds(std::string& out, double seconds);
// Fixed notation's fast path, character for character what std::to_chars writes, for 0 to
// 6 decimals and the values most rows hold: writes the number at `at` and returns its end,
// or returns nullptr for large values and those within a hair of a rounding tie (then
// append_number goes by to_chars). It writes kFixedFastMax characters at `at` whatever
// the number's length (those after the end are scratch).
constexpr int kFixedFastMax = 32;
char* write_fixed(char* at, double value, int decimals);

// A number with `decimals` digits after the point ("%.*f"); "" for NaN and infinities.
std::string fixed_text(double value, int decimals);

}  // namespace analysis
