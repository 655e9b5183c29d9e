// Renders the editor's screen as an SVG image: the program runs on the scripted console with
// the synthetic game file in a temporary folder, the keys given are pressed, and the cell
// grid is drawn at the moment the program asks for the key after the last of them.
//
//   render-svg OUTPUT.svg [KEY...]
//
// A key is one of Up Down Left Right PgUp PgDn Home End Enter Esc Space Backspace, optionally
// repeated as NAME*N (Down*5); any other word is typed character by character.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "synthetic_game.hpp"
#include "velloran/app.hpp"
#include "velloran/console.hpp"
#include "velloran/cp437.hpp"
#include "velloran/key_codes.hpp"

namespace {

constexpr double CellWidth = 9.633;  // the advance of DejaVu Sans Mono at 16 px
constexpr double CellHeight = 19;
constexpr double Baseline = 15;
constexpr double Margin = 10;

struct Snapshot {
  bool Taken = false;
  uint16_t Cells[ScreenRows][ScreenColumns];
  int Column = 1;
  int Row = 1;
};

Snapshot Shot;
long KeyReads = 0;
long SnapshotAt = 0;

void OnKeyRead() {
  if (++KeyReads != SnapshotAt || Shot.Taken) return;
  for (int r = 0; r < ScreenRows; ++r)
    for (int c = 0; c < ScreenColumns; ++c) Shot.Cells[r][c] = ConsoleCell(c + 1, r + 1);
  Shot.Column = ConsoleCursorColumn();
  Shot.Row = ConsoleCursorRow();
  Shot.Taken = true;
}

bool ParseKeys(int argc, char** argv, std::vector<unsigned char>& codes) {
  std::map<std::string, std::vector<unsigned char>> named;
  for (const KeyDefinition& key : KeyTable) {
    named[key.Name] = {key.Code};
    if (key.Extended) named[key.Name] = {0, key.Code};
  }
  for (int i = 2; i < argc; ++i) {
    std::string word = argv[i];
    int times = 1;
    size_t star = word.find('*');
    if (star != std::string::npos && named.count(word.substr(0, star))) {
      times = std::atoi(word.c_str() + star + 1);
      word = word.substr(0, star);
      if (times < 1) return false;
    }
    auto key = named.find(word);
    for (int t = 0; t < times; ++t) {
      if (key != named.end())
        codes.insert(codes.end(), key->second.begin(), key->second.end());
      else
        codes.insert(codes.end(), word.begin(), word.end());
    }
  }
  return true;
}

void AppendGlyph(std::string& out, unsigned char cell) {
  switch (Cp437CodePoint(cell)) {
    case '&':
      out += "&amp;";
      return;
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    default: {
      char utf8[3];
      out.append(utf8, static_cast<size_t>(Cp437Utf8(cell, utf8)));
    }
  }
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

bool Blank(uint16_t cell) {
  if (cell == UnknownCell) return true;
  uint16_t glyph = Cp437CodePoint(static_cast<unsigned char>(cell));
  return glyph == 0x20 || glyph == 0xA0;
}

std::string RenderSvg(const Snapshot& shot) {
  double width = 2 * Margin + ScreenColumns * CellWidth;
  double height = 2 * Margin + ScreenRows * CellHeight;
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Number(width) << "\" height=\""
      << Number(height) << "\" viewBox=\"0 0 " << Number(width) << ' ' << Number(height) << "\">\n";
  svg << "<title>velloran, 80x25 screen</title>\n";
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"#101820\"/>\n";
  // The cursor, as a terminal shows it: an underline in its cell.
  svg << "<rect x=\"" << Number(Margin + (shot.Column - 1) * CellWidth) << "\" y=\""
      << Number(Margin + shot.Row * CellHeight - 3) << "\" width=\"" << Number(CellWidth)
      << "\" height=\"2\" fill=\"#d8d8d8\"/>\n";
  svg << "<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"16\" "
         "fill=\"#d8d8d8\">\n";
  // One text per run of non-blank cells, placed at the run's first cell: viewers that take a
  // single x per text still keep every run on its grid column.
  for (int r = 0; r < ScreenRows; ++r) {
    int c = 0;
    while (c < ScreenColumns) {
      if (Blank(shot.Cells[r][c])) {
        ++c;
        continue;
      }
      int first = c;
      std::string text;
      for (; c < ScreenColumns && !Blank(shot.Cells[r][c]); ++c)
        AppendGlyph(text, static_cast<unsigned char>(shot.Cells[r][c]));
      svg << "<text x=\"" << Number(Margin + first * CellWidth) << "\" y=\""
          << Number(Margin + r * CellHeight + Baseline) << "\">" << text << "</text>\n";
    }
  }
  svg << "</g>\n</svg>\n";
  return svg.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<unsigned char> codes;
  if (argc < 2 || !ParseKeys(argc, argv, codes)) {
    std::fprintf(stderr, "usage: render-svg OUTPUT.svg [KEY...]\n");
    return 2;
  }
  std::string output = std::filesystem::absolute(argv[1]).string();

  char pattern[] = "/tmp/velloran-svg-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  std::filesystem::path folder = pattern;
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  int code = 1;
  if (WriteFileBytes("DUNE2.EXE", MakeSyntheticGame())) {
    SnapshotAt = static_cast<long>(codes.size()) + 1;
    ConsoleSetKeyReadHook(OnKeyRead);
    ConsoleStartScripted(codes.data(), static_cast<int>(codes.size()));
    MainProgram();
    ConsoleSetKeyReadHook(nullptr);
    code = 0;
  }
  std::filesystem::current_path(previous);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (code != 0) {
    std::fprintf(stderr, "cannot write the synthetic game file\n");
    return 1;
  }
  if (!Shot.Taken) {
    std::fprintf(stderr, "the program ended before it asked for the key after the last one\n");
    return 1;
  }
  std::ofstream out(output, std::ios::binary);
  out << RenderSvg(Shot);
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
