// Station and relay satellite selection.
#include "link/selection.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "link/earth_geometry.h"
#include "link/globals.h"
#include "link/readouts.h"
#include "link/vector_math.h"
#include "resource_ids.h"

namespace {

// Distance table entry of an empty slot: it takes no part in the minimum unless every
// other entry is missing too, and the searches never hand such a slot on.
constexpr double NO_DISTANCE = std::numeric_limits<double>::infinity();

// Length of the relay satellite's position relative to the focus vessel, m.
double RelayDistance(OBJHANDLE relay) {
    VECTOR3 pos;
    oapiGetRelativePos(relay, oapiGetFocusObject(), &pos);
    return Length(pos);
}

// Whether a roster holds any vessel: a list counts as generated when any of its slots
// does, not only slot 0 (its first entry may have been refused a vessel, or deleted).
bool AnyVessel(const OBJHANDLE* roster) {
    for (int i = 0; i < ROSTER_SIZE; ++i)
        if (roster[i]) return true;
    return false;
}

// The text of control 1008 and g_currentStation when no station serves.
void ShowNoStation() {
    g_currentStation = nullptr;
    SetReadout(IDC_STATION_NAME, NO_VALUE);
}

}  // namespace

void FindMinimum(int count, const double* values, double* smallest, int* index) {
    if (count < 1) return;
    double best = values[count - 1];
    for (int i = 0; i < count; ++i) {
        if (values[i] <= best) {
            best = values[i];
            *index = i;
        }
    }
    *smallest = best;
}

int ReadCount(FILEHANDLE file) {
    if (!file) return 0;
    int n = 0;  // stays 0 when the file has no "N"
    oapiReadItem_int(file, COUNT_KEY, n);
    if (n < 0) return 0;
    if (n > ROSTER_SIZE) return ROSTER_SIZE;
    return n;
}

void SelectStation(OBJHANDLE* roster, FILEHANDLE file) {
    if (!g_trackEnabled) {
        SetReadout(IDC_STATION_NAME, NO_VALUE);
        return;
    }
    if (!AnyVessel(roster)) return;

    // Every entry set before the search, so a count read later can never reach an
    // entry the loop did not write.
    // The focus vessel is never its own station: a station in focus stands at distance 0
    // from itself, where it would serve at infinite strength in the steps its rounded
    // radius puts it a hair above the sphere and not at all in the others.
    const OBJHANDLE focus = oapiGetFocusObject();
    double distances[ROSTER_SIZE];
    std::fill(std::begin(distances), std::end(distances), NO_DISTANCE);
    for (int i = 0, n = ReadCount(file); i < n; ++i, n = ReadCount(file))
        distances[i] = roster[i] && roster[i] != focus ? StationDistance(roster[i]) : NO_DISTANCE;
    const int n = ReadCount(file);

    double nearest = NO_DISTANCE;
    int slot = -1;
    FindMinimum(n, distances, &nearest, &slot);
    if (slot < 0 || !roster[slot] || roster[slot] == focus) {
        ShowNoStation();
        return;
    }

    // Only the nearest station is judged: every station lies on the sphere, so none
    // farther could be above the horizon when the nearest is not.
    VECTOR3 earth;
    oapiGetRelativePos(oapiGetObjectByName(EARTH_NAME), oapiGetFocusObject(), &earth);
    if (!AboveHorizon(Length(earth), nearest)) {
        ShowNoStation();
        return;
    }
    g_currentStation = roster[slot];
    char name[TEXT_SIZE];
    oapiGetObjectName(g_currentStation, name, TEXT_SIZE);
    SetReadout(IDC_STATION_NAME, name);
}

void SelectRelay() {
    g_hControlDlg = oapiFindDialog(g_hDLL, IDD_CONTROLLER);
    if (!g_trackEnabled) {
        g_currentRelay = nullptr;
        return;
    }

    // As for stations, a relay in focus is never its own relay.
    const OBJHANDLE focus = oapiGetFocusObject();
    double distances[ROSTER_SIZE];
    std::fill(std::begin(distances), std::end(distances), NO_DISTANCE);
    for (int i = 0, n = ReadCount(g_relayFile); i < n; ++i, n = ReadCount(g_relayFile))
        distances[i] = g_relayRoster[i] && g_relayRoster[i] != focus ? RelayDistance(g_relayRoster[i]) : NO_DISTANCE;
    const int n = ReadCount(g_relayFile);

    double nearest = NO_DISTANCE;  // the distance itself is not used
    FindMinimum(n, distances, &nearest, &g_relayIndex);

    if (!AnyVessel(g_relayRoster)) return;
    const bool indexServes =
        g_relayIndex >= 0 && g_relayIndex < n && g_relayRoster[g_relayIndex] && g_relayRoster[g_relayIndex] != focus;
    g_currentRelay = indexServes ? g_relayRoster[g_relayIndex] : nullptr;
}
