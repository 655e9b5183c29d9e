// Writes what the browser tests compare the page with, as JSON on standard output: the
// synthetic game file; for the navigation tour and the edit session the keys, the scripted
// run's screen and cursor before the first key and after each key, and its file at the end;
// and the first screen with the values column. The screens are the program's logic on the
// in-memory console, as the Unix program runs it; a cell the program never drew is null in
// its row's list.

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "scripted_screens.hpp"
#include "synthetic_game.hpp"
#include "velloran/cp437.hpp"
#include "velloran/state.hpp"

namespace {

nlohmann::json Screen(const ScriptedScreen& s) {
  nlohmann::json rows = nlohmann::json::array();
  for (int r = 0; r < ScreenRows; ++r) {
    nlohmann::json cells = nlohmann::json::array();
    for (int c = 0; c < ScreenColumns; ++c) {
      uint16_t cell = s.Cells[r][c];
      if (cell == UnknownCell) {
        cells.push_back(nullptr);
      } else {
        char utf8[3];
        int length = Cp437Utf8(static_cast<unsigned char>(cell), utf8);
        cells.push_back(std::string(utf8, static_cast<size_t>(length)));
      }
    }
    rows.push_back(cells);
  }
  return {{"rows", rows}, {"cursor", {{"row", s.Row}, {"col", s.Column}}}};
}

nlohmann::json Session(const KeySession& keys) {
  ScriptedRun run = RunScriptedSession(keys);
  std::vector<size_t> after = ScreenAfterEachKey(keys);
  nlohmann::json list = nlohmann::json::array();
  for (size_t k = 0; k < keys.size(); ++k) {
    list.push_back({{"name", keys[k].name},
                    {"terminal", keys[k].terminal},
                    {"screen", Screen(run.Screens[after[k]])}});
  }
  return {{"start", Screen(run.Screens[0])}, {"keys", list}, {"file", run.File}};
}

}  // namespace

int main() {
  nlohmann::json out = {{"game", MakeSyntheticGame()},
                        {"tour", Session(NavigationTour())},
                        {"edit", Session(EditSession())}};
  // The first screen with the values column (--values).
  ValueColumnShowsValues = true;
  out["valuesStart"] = Session(KeySession())["start"];
  std::string text = out.dump();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
