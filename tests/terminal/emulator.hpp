// A terminal emulator for the tests: bytes in, screen cells and cursor out. Its answers to
// requests (such as cursor position reports) are collected for the caller to send back.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>

struct Emulator {
  VTerm* Term = nullptr;
  VTermScreen* Screen = nullptr;
  VTermState* State = nullptr;
  std::string Answers;  // what the emulator sent back, not yet taken
  bool CursorVisible = true;
  bool AltScreen = false;

  Emulator(int rows, int columns) {
    Term = vterm_new(rows, columns);
    vterm_set_utf8(Term, 1);
    vterm_output_set_callback(Term, &Emulator::OnOutput, this);
    Screen = vterm_obtain_screen(Term);
    State = vterm_obtain_state(Term);
    static VTermScreenCallbacks callbacks = {};
    callbacks.settermprop = &Emulator::OnProperty;
    vterm_screen_set_callbacks(Screen, &callbacks, this);
    vterm_screen_reset(Screen, 1);
  }
  ~Emulator() { vterm_free(Term); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Feed(std::string_view bytes) {
    vterm_input_write(Term, bytes.data(), bytes.size());
    vterm_screen_flush_damage(Screen);
  }

  void Resize(int rows, int columns) { vterm_set_size(Term, rows, columns); }

  int Rows() const {
    int rows = 0, columns = 0;
    vterm_get_size(Term, &rows, &columns);
    return rows;
  }
  int Columns() const {
    int rows = 0, columns = 0;
    vterm_get_size(Term, &rows, &columns);
    return columns;
  }

  // The code point shown at a 1-based cell; a cell never written is a blank.
  char32_t At(int column, int row) const {
    VTermScreenCell cell;
    VTermPos pos = {row - 1, column - 1};
    if (vterm_screen_get_cell(Screen, pos, &cell) == 0) return 0;
    return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  }

  // A row as UTF-8, columns from..to (1-based, inclusive).
  std::string Text(int row, int from = 1, int to = 0) const {
    if (to == 0) to = Columns();
    std::string s;
    for (int c = from; c <= to; ++c) AppendUtf8(s, At(c, row));
    return s;
  }

  // Whether the row holds text, starting at a column.
  bool Shows(int column, int row, std::string_view text) const {
    std::string shown = Text(row, column, Columns());
    return shown.compare(0, text.size(), text) == 0;
  }

  int CursorColumn() const {
    VTermPos pos;
    vterm_state_get_cursorpos(State, &pos);
    return pos.col + 1;
  }
  int CursorRow() const {
    VTermPos pos;
    vterm_state_get_cursorpos(State, &pos);
    return pos.row + 1;
  }

  std::string TakeAnswers() {
    std::string s;
    s.swap(Answers);
    return s;
  }

  static void AppendUtf8(std::string& s, char32_t cp) {
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

 private:
  static void OnOutput(const char* s, size_t len, void* user) {
    static_cast<Emulator*>(user)->Answers.append(s, len);
  }
  static int OnProperty(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<Emulator*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->CursorVisible = val->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) self->AltScreen = val->boolean != 0;
    return 1;
  }
};
