// The link budget of whole runs: links.csv checked row by row against a separate
// implementation of the same models, and the contacts' data volumes against the rows.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.h"

using namespace runner_test;

namespace {

std::vector<std::vector<std::string>> csv_rows(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream s(line);
        std::string f;
        while (std::getline(s, f, ',')) fields.push_back(f);
        if (line.back() == ',') fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

}  // namespace

// The default run (with the relays' and stations' every link in view): every row's path
// loss and Doppler agree with the separate check to 0.01 dB and 1 Hz, its gas and rain
// to 0.1 dB; each contact's volume is the sum of its rows' rate times the step.
TEST(LinksRun, TheDefaultRunsBudgetAgreesWithAnIndependentCheckAndItsVolumesWithItsRows) {
    const Scratch out("links");
    const Result r = shell(kRunner + " default --quiet --links all --predict 2 --out " + out.dir.string());
    ASSERT_EQ(r.code, 0) << r.output;
    const Result check = shell("/usr/bin/python3 " ORV_SOURCE_DIR "/tests/links/itu_check.py " + (out.dir / "links.csv").string() +
                               " " ORV_DATA_DIR);
    EXPECT_EQ(check.code, 0) << check.output;

    const auto links = csv_rows(out.dir / "links.csv");
    ASSERT_GT(links.size(), 5000u);
    const std::vector<std::string> header = links[0];
    std::map<std::string, std::size_t> col;
    for (std::size_t i = 0; i < header.size(); ++i) col[header[i]] = i;
    ASSERT_EQ(header.size(), 26u);
    // The states a link is down for, all of them found in a run with every link in view.
    std::map<std::string, int> states;
    for (std::size_t i = 1; i < links.size(); ++i) ++states[links[i][col["state"]]];
    EXPECT_GT(states["up"], 0);
    EXPECT_GT(states["down:mask"], 0);

    int contacts_checked = 0;
    for (const auto& c : csv_rows(out.dir / "contacts.csv")) {
        if (c[0] == "focus") continue;
        const std::string vessel = c[1], kind = c[2];
        const double from = std::stod(c[3]), to = std::stod(c[5]);
        double bits = 0, least = INFINITY;
        for (std::size_t i = 1; i < links.size(); ++i) {
            const auto& l = links[i];
            const std::string k = l[col["kind"]];
            if (l[col["target"]] != vessel || (kind == "relay") != (k == "relay") || k == "feeder") continue;
            const double t = std::stod(l[col["time_s"]]);
            if (t < from || t >= to) continue;
            bits += std::stod(l[col["rate_bps"]]) * (std::min(t + 1, to) - t);
            if (kind != "relay") least = std::min(least, std::stod(l[col["margin_db"]]));
        }
        EXPECT_EQ(std::stod(c[10]), bits) << vessel << " at " << from;
        if (kind != "relay") {
            EXPECT_NEAR(std::stod(c[11]), least, 0.005) << vessel << " at " << from;
        }
        ++contacts_checked;
    }
    EXPECT_GT(contacts_checked, 10);

    // Each predicted window's volume: at most its highest rate over its length, and more
    // than nothing where a rate closed.
    int windows = 0;
    for (const auto& w : csv_rows(out.dir / "predicted.csv")) {
        if (w[0] == "focus") {
            EXPECT_EQ(w.size(), 16u);
            EXPECT_EQ(w[14], "volume_bits");
            EXPECT_EQ(w[15], "max_rate_bps");
            continue;
        }
        const double length = std::stod(w[7]), volume = std::stod(w[14]), rate = std::stod(w[15]);
        EXPECT_LE(volume, rate * (length + 0.001)) << w[1] << " at " << w[3];
        if (rate > 0 && length > 60) {
            EXPECT_GT(volume, 0) << w[1] << " at " << w[3];
        }
        ++windows;
    }
    EXPECT_GT(windows, 10);

    // The report's link section: the summary's volumes, the pictures.
    EXPECT_NE(r.output.find("volume  min margin"), std::string::npos) << r.output;
    for (const char* picture : {"budget.png", "doppler.png"})
        EXPECT_GT(std::filesystem::file_size(out.dir / picture), 10000u) << picture;
    std::ifstream report(out.dir / "report.html");
    const std::string html((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
    for (const char* caption : {"Link budget", "Doppler of the longest station passes"})
        EXPECT_NE(html.find(caption), std::string::npos) << caption;
}

// Without a link configuration the run goes on and says why; --links-every thins the rows.
TEST(LinksRun, ARunWithoutTheConfigurationSaysSoAndTheRowsThinOut) {
    const Scratch out("links-every"), root("links-root");
    std::filesystem::copy(ORV_DATA_DIR, root.dir, std::filesystem::copy_options::recursive);
    std::filesystem::remove(root.dir / "config" / "Orvenet" / "Links.cfg");
    const std::string session = (root.dir / "short.session").string();
    std::ofstream(session) << kSetUp << "run 600\n";
    Result r = shell(kRunner + " default --quiet --root " + root.dir.string() + " --session " + session + " --out " +
                     out.dir.string());
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("no link budget: "), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(out.dir / "links.csv"));
    // A refused file: its line named, and the run goes on.
    std::ofstream(root.dir / "config" / "Orvenet" / "Links.cfg") << "[budget]\nrain_percent = lots\n";
    r = shell(kRunner + " default --quiet --root " + root.dir.string() + " --session " + session + " --out " +
              out.dir.string());
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("Links.cfg:2: not a number: \"rain_percent = lots\""), std::string::npos) << r.output;
    // Every 60 s: ten steps' rows (a station's and a relay's two each).
    r = shell(kRunner + " default --quiet --links-every 60 --session " + session + " --out " + out.dir.string());
    ASSERT_EQ(r.code, 0) << r.output;
    const auto rows = csv_rows(out.dir / "links.csv");
    std::map<std::string, int> times;
    for (std::size_t i = 1; i < rows.size(); ++i) ++times[rows[i][0]];
    EXPECT_EQ(times.size(), 10u);
    EXPECT_EQ(times.count("61"), 1u);
}
