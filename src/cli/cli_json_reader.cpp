// A dump read back from JSON in one pass: the library's event reader hands over each value
// as it is read, and the rows are built from the events, so time and memory grow with the
// input alone. An array of objects; in each, section, option and value are required, the
// other keys of the dump are checked or ignored, a key given twice is a fault. A bad element
// is reported and the reading goes on with the next one.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cli_readers.hpp"
#include "cli_text.hpp"

namespace {

using Json = nlohmann::json;

// A character iterator that tells how far the library has read, so that an element can be
// named by the line it starts on.
struct TrackedChar {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
  const char* At;
  const char** Reached;
  reference operator*() const { return *At; }
  TrackedChar& operator++() {
    *Reached = ++At;
    return *this;
  }
  TrackedChar operator++(int) {
    TrackedChar before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackedChar& other) const { return At == other.At; }
  bool operator!=(const TrackedChar& other) const { return At != other.At; }
};

// What a key's value may be.
bool TakesIndex(Column c) {
  return c == ColumnSection || c == ColumnOption || c == ColumnBase;
}

class RowReader : public nlohmann::json_sax<Json> {
 public:
  RowReader(std::string_view text, const std::string& source, std::vector<InputRow>* rows,
            ErrorList* errors)
      : text_(text),
        reached_(text.data()),
        scanned_(text.data()),
        source_(source),
        rows_(rows),
        errors_(errors),
        before_(errors->Count) {}

  TrackedChar Begin() { return {text_.data(), &reached_}; }
  TrackedChar End() { return {text_.data() + text_.size(), &reached_}; }
  // Whether the text held an array at all.
  bool SawArray() const { return sawArray_; }

  bool null() override { return Scalar(nullptr, "null"); }
  bool boolean(bool) override { return Scalar(nullptr, "a boolean"); }
  bool number_integer(number_integer_t value) override {
    std::string digits = std::to_string(value);
    return Scalar(&digits, nullptr, true);
  }
  bool number_unsigned(number_unsigned_t value) override {
    std::string digits = std::to_string(value);
    return Scalar(&digits, nullptr, true);
  }
  bool number_float(number_float_t, const string_t& raw) override {
    // Digits too many for a 64-bit integer are still a whole number, out of every range.
    bool whole = raw.find_first_of(".eE") == std::string::npos;
    std::string digits = raw;
    return whole ? Scalar(&digits, nullptr, true, true) : Scalar(nullptr, "a fraction");
  }
  bool string(string_t& value) override { return Scalar(&value, nullptr); }
  bool binary(binary_t&) override { return Scalar(nullptr, "binary"); }
  bool start_object(std::size_t) override { return Open(true); }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool key(string_t& name) override {
    if (!Counted()) return false;
    if (depth_ != 2 || !inRow_) return true;
    Column column = ColumnNamed(name);
    if (column == ColumnUnknown && Lowered(name) == CommentColumn) column = ColumnIgnored;
    key_ = column;
    keyName_ = name;
    if (column == ColumnUnknown) {
      RowError("unknown key '" + name + "'");
      return true;
    }
    if (column != ColumnIgnored && seen_[column]) RowError("key '" + name + "' given twice");
    seen_[column] = true;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    std::string what = e.what();
    size_t bracket = what.find("] ");
    std::string message = bracket == std::string::npos ? what : what.substr(bracket + 2);
    // The library's syntax errors name their line; others (a number out of range) do not.
    std::string where = message.rfind("parse error at line", 0) == 0 ? "" : LineText();
    AddError(errors_, At(source_, where) + "malformed JSON: " + message);
    return false;
  }

 private:
  // The line the library has read up to, counted on from the last time it was asked.
  std::string LineText() {
    for (; scanned_ < reached_; ++scanned_) lines_ += *scanned_ == '\n';
    return "line " + std::to_string(lines_ + 1);
  }

  // Refuses the whole input with one message in place of those about its rows.
  bool Refuse(const std::string& message) {
    KeepFirstErrors(errors_, before_);
    AddError(errors_, At(source_, "") + message + "; no dump holds so many");
    return false;
  }

  bool Counted() {
    return ++values_ <= CellLimit ||
           Refuse("more than " + std::to_string(CellLimit) + " JSON values");
  }

  void RowError(const std::string& problem) {
    AddError(errors_, At(source_, row_.Where) + problem);
    rowBad_ = true;
  }

  // An element of the top array starts; only objects count as rows.
  bool StartElement(bool object) {
    ++element_;
    if (object && ++objects_ > RowLimit)
      return Refuse("more than " + std::to_string(RowLimit) + " rows");
    row_ = InputRow();
    row_.Where = LineText() + ", element " + std::to_string(element_ - 1);
    row_.Source = source_;
    return true;
  }

  bool Open(bool object) {
    if (!Counted()) return false;
    if (depth_ == 0 && !object) sawArray_ = true;
    if (depth_ == 0 && object) return false;  // not an array: said by the caller
    if (depth_ == 1) {
      if (!StartElement(object)) return false;
      if (object) {
        inRow_ = true;
        rowBad_ = false;
        for (bool& seen : seen_) seen = false;
      } else {
        RowError("not an object");
      }
    }
    if (depth_ == 2 && inRow_) WrongType(object ? "an object" : "an array");
    ++depth_;
    return true;
  }

  bool Close() {
    --depth_;
    if (depth_ == 1 && inRow_) FinishRow();
    return true;
  }

  void WrongType(const char* what) {
    if (key_ == ColumnIgnored || key_ == ColumnUnknown) return;
    std::string wanted = TakesIndex(key_)      ? "an index or a name"
                         : key_ == ColumnValue ? "a whole number or a string"
                         : key_ == ColumnText  ? "a string or null"
                                               : "a string";
    if (key_ == ColumnSection || key_ == ColumnOption)
      RowError("'section' and 'option' must be indexes or names");
    else
      RowError("'" + keyName_ + "' must be " + wanted + ", not " + what);
  }

  // A value that is no object or array: digits for a number (tooLong: more than 64 bits
  // hold), the text of a string, or none with what it is instead.
  bool Scalar(std::string* text, const char* other, bool number = false, bool tooLong = false) {
    if (!Counted()) return false;
    if (depth_ == 0) return false;
    if (depth_ == 1) {
      if (!StartElement(false)) return false;
      RowError("not an object");
      return true;
    }
    if (depth_ != 2 || !inRow_) return true;
    if (text == nullptr) {
      if (key_ == ColumnText && std::string_view(other) == "null") {
        row_.Text = "";
        return true;
      }
      // No value, or no base: what the dump writes for a value its file ends inside.
      if ((key_ == ColumnValue || key_ == ColumnBase) && std::string_view(other) == "null") {
        (key_ == ColumnValue ? row_.Value : row_.Base).clear();
        return true;
      }
      WrongType(other);
      return true;
    }
    if (tooLong && TakesIndex(key_) && key_ != ColumnBase) {
      WrongType("a number");
      return true;
    }
    switch (key_) {
      case ColumnSection:
        row_.Section = *text;
        break;
      case ColumnOption:
        row_.Option = *text;
        break;
      case ColumnBase:
        row_.Base = *text;
        break;
      case ColumnValue:
        row_.Value = *text;
        if (number) row_.ValueKind = InputRow::JsonNumber;
        break;
      case ColumnSectionName:
      case ColumnOptionName:
      case ColumnBytes:
      case ColumnText:
        if (number) {
          WrongType("a number");
          break;
        }
        (key_ == ColumnSectionName  ? row_.SectionName
         : key_ == ColumnOptionName ? row_.OptionName
         : key_ == ColumnBytes      ? row_.Bytes
                                    : row_.Text) = *text;
        break;
      default:
        break;
    }
    return true;
  }

  void FinishRow() {
    inRow_ = false;
    std::string missing;
    int count = 0;
    for (Column column : RequiredColumns) {
      if (seen_[column]) continue;
      missing += std::string(count++ > 0 ? ", '" : "'") + ColumnNames[column] + "'";
    }
    if (count > 0) RowError((count == 1 ? "no key " : "no keys ") + missing);
    bool indexes = rowBad_ || !seen_[ColumnSection] || !seen_[ColumnOption] ||
                   (!row_.Section.empty() && !row_.Option.empty());
    if (!indexes) RowError("'section' and 'option' must be indexes or names");
    if (!rowBad_) rows_->push_back(std::move(row_));
  }

  std::string_view text_;
  const char* reached_;
  const char* scanned_;
  int lines_ = 0;
  const std::string& source_;
  std::vector<InputRow>* rows_;
  ErrorList* errors_;
  size_t values_ = 0;
  int before_;
  size_t element_ = 0;
  size_t objects_ = 0;
  int depth_ = 0;
  bool sawArray_ = false;
  bool inRow_ = false;
  bool rowBad_ = false;
  bool seen_[ColumnKinds] = {};
  Column key_ = ColumnUnknown;
  std::string keyName_;
  InputRow row_;
};

}  // namespace

void ReadJson(std::string_view text, const std::string& source, std::vector<InputRow>* rows,
              ErrorList* errors) {
  RowReader reader(text, source, rows, errors);
  int before = errors->Count;
  bool read = Json::sax_parse(reader.Begin(), reader.End(), &reader);
  if (!read && errors->Count == before && !reader.SawArray())
    AddError(errors, At(source, "") + "the JSON input is not an array");
}
