// The key decoder over byte strings: every key form, sequences split anywhere, the lone Esc,
// swallowed sequences and UTF-8.

#include "velloran/key_decoder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "velloran/key_codes.hpp"

namespace {

constexpr int Up = KeyUp;
constexpr int Down = KeyDown;
constexpr int Left = KeyLeft;
constexpr int Right = KeyRight;
constexpr int PgUp = KeyPgUp;
constexpr int PgDn = KeyPgDn;
constexpr int Home = KeyHome;
constexpr int End = KeyEnd;
constexpr int Esc = KeyTable[KeyNameEsc].Code;

const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Decodes the whole string as if it had arrived at once and the wait for more were then over.
std::vector<int> DecodeWhole(const std::string& input) {
  std::vector<int> keys;
  std::string rest = input;
  while (!rest.empty()) {
    KeyStep step = DecodeKey(Bytes(rest), static_cast<int>(rest.size()), false);
    if (step.Length == 0) step = DecodeKey(Bytes(rest), static_cast<int>(rest.size()), true);
    EXPECT_GT(step.Length, 0);
    if (step.Length <= 0) break;
    if (step.Key != NoKey) keys.push_back(step.Key);
    rest.erase(0, static_cast<size_t>(step.Length));
  }
  return keys;
}

// Decodes the string arriving in pieces cut at the given points, as the driver does: decode
// what is there, keep a begun key until more comes, and at the end take what is left.
std::vector<int> DecodeInPieces(const std::string& input, const std::vector<size_t>& cuts) {
  std::vector<int> keys;
  std::string buffer;
  size_t from = 0;
  auto drain = [&](bool complete) {
    while (!buffer.empty()) {
      KeyStep step = DecodeKey(Bytes(buffer), static_cast<int>(buffer.size()), complete);
      if (step.Length == 0) return;
      if (step.Key != NoKey) keys.push_back(step.Key);
      buffer.erase(0, static_cast<size_t>(step.Length));
    }
  };
  for (size_t cut : cuts) {
    buffer += input.substr(from, cut - from);
    from = cut;
    drain(false);
  }
  buffer += input.substr(from);
  drain(false);
  drain(true);
  return keys;
}

// The capacity of the input buffer in the tests of TakeKey: small, so that the longer cases
// are longer than the buffer.
constexpr int SmallCapacity = 16;

// Feeds the input through a buffer of the given capacity, arriving in pieces cut at the
// given points, as the driver does: the buffer is filled as far as it has room, keys are
// taken while they are whole, and at the end the wait is over.
std::vector<int> TakeInPieces(const std::string& input, const std::vector<size_t>& cuts,
                              int capacity = SmallCapacity) {
  std::vector<unsigned char> storage(static_cast<size_t>(capacity));
  KeyInput in = {storage.data(), capacity, 0, RestNone};
  std::vector<int> keys;
  std::string arrived;  // read from the terminal but not yet in the buffer
  auto take = [&](bool waitOver) {
    for (;;) {
      size_t room = static_cast<size_t>(in.Capacity - in.Length);
      size_t n = room < arrived.size() ? room : arrived.size();
      std::memcpy(in.Bytes + in.Length, arrived.data(), n);
      in.Length += static_cast<int>(n);
      arrived.erase(0, n);
      KeyStep step = TakeKey(in, waitOver && arrived.empty());
      if (step.Length == 0) {
        if (arrived.empty()) return;
        if (in.Length == in.Capacity) {
          ADD_FAILURE() << "a full buffer waits for more";
          return;
        }
        continue;
      }
      if (step.Key != NoKey) keys.push_back(step.Key);
    }
  };
  size_t from = 0;
  for (size_t cut : cuts) {
    arrived += input.substr(from, cut - from);
    from = cut;
    take(false);
  }
  arrived += input.substr(from);
  take(false);
  take(true);
  return keys;
}

struct KeyCase {
  const char* Name;
  std::string Input;
  std::vector<int> Keys;
};

std::string Seq(const char* s) {
  return std::string(s);
}

// Every entry ends with an ordinary key where that shows that the sequence before it was
// taken whole and no byte of it leaked out as typing.
const std::vector<KeyCase> KeyCases = {
    // Ordinary and control keys.
    {"Letters", "aZ~ ", {'a', 'Z', '~', ' '}},
    {"CarriageReturnIsEnter", "\r", {13}},
    {"LineFeedIsEnter", "\n", {13}},
    {"DeleteIsBackspace", "\x7f", {8}},
    {"BackspaceIsBackspace", "\b", {8}},
    {"ControlKeysAreThemselves", "\x01\t\x1a\x1c", {1, 9, 26, 28}},
    {"NulIsNoKey", std::string("\0x", 2), {'x'}},
    // Cursor keys, normal and application mode.
    {"CsiArrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {Up, Down, Right, Left}},
    {"Ss3Arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {Up, Down, Right, Left}},
    {"HomeForms", "\x1b[H\x1bOH\x1b[1~\x1b[7~", {Home, Home, Home, Home}},
    {"EndForms", "\x1b[F\x1bOF\x1b[4~\x1b[8~", {End, End, End, End}},
    {"Paging", "\x1b[5~\x1b[6~", {PgUp, PgDn}},
    {"KeypadEnter", "\x1bOM", {13}},
    {"KeypadDigitsInApplicationMode", "\x1bOp\x1bOy\x1bOk", {'0', '9', '+'}},
    // Shift leaves a key as it is; other modifiers make it no key.
    {"ShiftArrow", "\x1b[1;2A\x1b[1;2D", {Up, Left}},
    {"ShiftPaging", "\x1b[5;2~\x1b[6;2~", {PgUp, PgDn}},
    {"ShiftHomeEnd", "\x1b[1;2H\x1b[1;2F", {Home, End}},
    {"PlainModifierParameter", "\x1b[1;1B", {Down}},
    {"OldXtermShiftSs3", "\x1bO2A", {Up}},
    {"RxvtShiftArrows", "\x1b[a\x1b[b\x1b[c\x1b[d", {Up, Down, Right, Left}},
    {"RxvtShiftPaging", "\x1b[5$\x1b[8$x", {PgUp, End, 'x'}},
    {"ControlArrowIsNoKey", "\x1b[1;5Ax", {'x'}},
    {"AltArrowIsNoKey", "\x1b[1;3Bx", {'x'}},
    {"ControlShiftHomeIsNoKey", "\x1b[1;6Hx", {'x'}},
    {"ControlPagingIsNoKey", "\x1b[5;5~x", {'x'}},
    {"RxvtControlPagingIsNoKey", "\x1b[5^x", {'x'}},
    {"RxvtControlArrowIsNoKey", "\x1bOax", {'x'}},
    // Other sequences are swallowed whole.
    {"FunctionKeysSs3", "\x1bOP\x1bOSx", {'x'}},
    {"FunctionKeysCsi", "\x1b[15~\x1b[24;2~x", {'x'}},
    {"InsertDelete", "\x1b[2~\x1b[3~x", {'x'}},
    {"LinuxConsoleFunctionKey", "\x1b[[Ax", {'x'}},
    {"FocusReports", "\x1b[I\x1b[Ox", {'x'}},
    {"SgrMouse", "\x1b[<0;10;5M\x1b[<0;10;5mx", {'x'}},
    {"X10Mouse", "\x1b[M !!x", {'x'}},
    {"X10MouseWithHighBytes", "\x1b[M\xe0\xff\x80x", {'x'}},
    {"UrxvtMouse", "\x1b[32;10;5Mx", {'x'}},
    {"CursorPositionReport", "\x1b[12;40Rx", {'x'}},
    {"DeviceAttributes", "\x1b[?1;2cx", {'x'}},
    {"ModeReport", "\x1b[?2026;2$yx", {'x'}},
    {"BracketedPasteMarkers", "\x1b[200~\x1b[201~x", {'x'}},
    {"OscEndedByBel", "\x1b]11;rgb:0000/0000/0000\x07x", {'x'}},
    {"OscEndedBySt", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\x", {'x'}},
    {"DcsAnswer", "\x1bP1$r0m\x1b\\x", {'x'}},
    {"ApcString", "\x1b_Gi=1;OK\x1b\\x", {'x'}},
    {"StringCutByNewSequence", "\x1b]11;rgb\x1b[Ax", {Up, 'x'}},
    {"CsiCutByControlByte", "\x1b[12\rx", {13, 'x'}},
    // Longer than the small buffer of the TakeKey tests: swallowed whole all the same.
    {"LongString", "\x1b]2;" + std::string(40, 'x') + "42\x07x", {'x'}},
    {"LongStringEndedBySt", "\x1bP" + std::string(40, '1') + "42\x1b\\x", {'x'}},
    {"LongStringCutByNewSequence", "\x1b]" + std::string(40, 'x') + "\x1b[Ax", {Up, 'x'}},
    {"LongStringEscAtTheEnd", "\x1b]" + std::string(40, 'x') + "\x1b", {}},
    {"LongCsi", "\x1b[" + std::string(40, '1') + "42~x", {'x'}},
    {"LongCsiWithIntermediate", "\x1b[" + std::string(40, '1') + " qx", {'x'}},
    {"LongPrivateCsi", "\x1b[?" + std::string(40, '1') + "$yx", {'x'}},
    {"LongRxvtDollarForm", "\x1b[" + std::string(40, '5') + "$x", {'x'}},
    {"LongSs3", "\x1bO" + std::string(40, '1') + "Ax", {'x'}},
    {"LongCsiCutByControlByte", "\x1b[" + std::string(40, '1') + "\rx", {13, 'x'}},
    {"LongCsiCutByNewSequence", "\x1b[" + std::string(40, '1') + "\x1b[Bx", {Down, 'x'}},
    // Intermediate bytes, malformed sequences, CAN and SUB, ESC inside a sequence: no byte of
    // any of them is a key, whatever the length.
    {"CsiWithIntermediates", "\x1b[1 q\x1b[0\"p\x1b[1;2$yx", {'x'}},
    {"PrivateCsiWithIntermediate", "\x1b[?1;2$yx", {'x'}},
    {"ArrowWithIntermediateIsNoKey", "\x1b[ Ax", {'x'}},
    {"ParameterAfterIntermediate", "\x1b[1 4 2~x", {'x'}},
    {"RxvtDollarAfterTwoParameters", "\x1b[5;2$y4x", {'4', 'x'}},
    {"Ss3WithIntermediate", "\x1bO Ax\x1bO 2Px", {'x', 'x'}},
    {"CsiCancelled", "\x1b[12\x18x\x1b[?1 \x1ax", {'x', 'x'}},
    {"StringCancelled", "\x1b]2;ti\x18x\x1bPq\x1ax", {'x', 'x'}},
    {"EscCancelled", "\x1b\x18x\x1b(\x1ax", {'x', 'x'}},
    {"EscInsideCsi", "\x1b[12 \x1b[Ax", {Up, 'x'}},
    {"EscInsideEscIntermediates", "\x1b(\x1b[Bx", {Down, 'x'}},
    {"CharacterSetDesignations", "\x1b(B\x1b)0\x1b$(Cx", {'x'}},
    {"EscSpaceF", "\x1b Fx", {'x'}},
    {"EscIntermediateCutByControl", "\x1b(\rx", {13, 'x'}},
    {"LongParameterAfterIntermediate", "\x1b[" + std::string(50, '1') + " 4 2~x", {'x'}},
    {"LongIntermediatesThenParameters",
     "\x1b[1" + std::string(40, ' ') + std::string(40, '4') + "~x",
     {'x'}},
    {"LongModeReport", "\x1b[" + std::string(40, '1') + ";2$yx", {'x'}},
    {"LongDigitsThenSemicolonDollar", "\x1b[1" + std::string(40, '2') + ";$yx", {'x'}},
    {"LongSs3WithIntermediate", "\x1bO" + std::string(40, '1') + " 4Ax", {'x'}},
    {"LongEscIntermediates", "\x1b" + std::string(40, '(') + "Bx", {'x'}},
    {"LongCsiCancelled", "\x1b[" + std::string(40, '1') + " 4\x18x", {'x'}},
    {"LongStringCancelled", "\x1b]" + std::string(40, 'x') + "\x1ax", {'x'}},
    {"LongEscIntermediatesCutByNewSequence", "\x1b" + std::string(40, ' ') + "\x1b[Ax", {Up, 'x'}},
    // Esc with a key at once is an Alt combination: no key.
    {"AltLetter",
     "\x1b"
     "ax",
     {'x'}},
    {"AltEnter", "\x1b\rx", {'x'}},
    {"AltBackspace", "\x1b\x7fx", {'x'}},
    {"AltUtf8", "\x1b\xc3\xa9x", {'x'}},
    // Esc keys.
    {"LoneEsc", "\x1b", {Esc}},
    {"TwoEscs", "\x1b\x1b", {Esc, Esc}},
    {"EscThenArrow", "\x1b\x1b[A", {Esc, Up}},
    {"AltBracketAlone", "\x1b[", {}},
    {"AltShiftOAlone", "\x1bO", {}},
    // UTF-8 to code page 437.
    {"Utf8Accents", "\xc3\xa9\xc3\xb1\xc3\x87", {130, 164, 128}},
    {"Utf8BoxAndShade", "\xe2\x96\x91\xe2\x95\x90\xe2\x94\x80", {176, 205, 196}},
    {"Utf8GreekAndSigns", "\xce\xb1\xc2\xb0\xc2\xbd\xe2\x88\x9e", {224, 248, 171, 236}},
    {"Utf8NoBreakSpace", "\xc2\xa0", {255}},
    {"Utf8BetaAsSharpS", "\xce\xb2", {225}},
    {"Utf8WithoutCp437Glyph", "\xe2\x82\xacx", {'x'}},
    {"Utf8FourBytes", "\xf0\x9f\x98\x80x", {'x'}},
    {"Utf8PictographIsNoKey", "\xe2\x99\xaax", {'x'}},
    // Malformed bytes yield nothing, and what follows them is still read.
    {"StrayContinuation", "\x80\xbfx", {'x'}},
    {"TruncatedTwoByte", "\xc3x", {'x'}},
    {"TruncatedAtEnd", "x\xe2\x96", {'x'}},
    {"OverlongSlash", "\xc0\xafx", {'x'}},
    {"OverlongThreeByte", "\xe0\x80\xafx", {'x'}},
    {"Surrogate", "\xed\xa0\x80x", {'x'}},
    {"BeyondUnicode", "\xf4\x90\x80\x80\xf5x", {'x'}},
    {"InvalidLeadBytes", "\xc1\xfe\xffx", {'x'}},
    // Several keys at once, in order.
    {"MixedBurst", "ab\x1b[Bc\x1bOD\r\xc3\xa9", {'a', 'b', Down, 'c', Left, 13, 130}},
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.Name;
}

class DecodeKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DecodeKeys, WholeInput) {
  EXPECT_EQ(DecodeWhole(GetParam().Input), GetParam().Keys);
}

// A sequence split across reads decodes the same as one whole, wherever it is split.
TEST_P(DecodeKeys, SplitAnywhere) {
  const std::string& input = GetParam().Input;
  for (size_t cut = 1; cut < input.size(); ++cut)
    EXPECT_EQ(DecodeInPieces(input, {cut}), GetParam().Keys) << "split at " << cut;
  std::vector<size_t> everyByte;
  for (size_t cut = 1; cut < input.size(); ++cut) everyByte.push_back(cut);
  EXPECT_EQ(DecodeInPieces(input, everyByte), GetParam().Keys) << "one byte at a time";
}

// Through a buffer smaller than the longer sequences, wherever the input is split (the
// buffer's edge included): the same keys.
TEST_P(DecodeKeys, SmallBufferSplitAnywhere) {
  const std::string& input = GetParam().Input;
  EXPECT_EQ(TakeInPieces(input, {}), GetParam().Keys) << "at once";
  for (size_t cut = 1; cut < input.size(); ++cut)
    EXPECT_EQ(TakeInPieces(input, {cut}), GetParam().Keys) << "split at " << cut;
  std::vector<size_t> everyByte;
  for (size_t cut = 1; cut < input.size(); ++cut) everyByte.push_back(cut);
  EXPECT_EQ(TakeInPieces(input, everyByte), GetParam().Keys) << "one byte at a time";
}

INSTANTIATE_TEST_SUITE_P(Keys, DecodeKeys, ::testing::ValuesIn(KeyCases),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST(DecodeKey, EscWaitsForWhatMayFollow) {
  const std::string esc = "\x1b";
  EXPECT_EQ(DecodeKey(Bytes(esc), 1, false).Length, 0);
  KeyStep decided = DecodeKey(Bytes(esc), 1, true);
  EXPECT_EQ(decided.Length, 1);
  EXPECT_EQ(decided.Key, Esc);
  EXPECT_LE(KeyWaitMs(Bytes(esc), 1), 50);
  EXPECT_GT(KeyWaitMs(Bytes(esc), 1), 0);
}

TEST(DecodeKey, BegunSequencesWaitAndGetLongerThanLoneEsc) {
  for (std::string begun : {Seq("\x1b["), Seq("\x1b[1;"), Seq("\x1bO"), Seq("\x1b]11;"),
                            Seq("\xe2\x96"), Seq("\x1b[M!")}) {
    int n = static_cast<int>(begun.size());
    EXPECT_EQ(DecodeKey(Bytes(begun), n, false).Length, 0) << begun;
    KeyStep taken = DecodeKey(Bytes(begun), n, true);
    EXPECT_EQ(taken.Length, n) << begun;
    EXPECT_EQ(taken.Key, NoKey) << begun;
    EXPECT_GE(KeyWaitMs(Bytes(begun), n), KeyWaitMs(Bytes(Seq("\x1b")), 1)) << begun;
  }
}

TEST(DecodeKey, EveryCharacterByteDecodesToAKeyOrNothing) {
  // No single byte is held back forever, and none yields an extended key by itself.
  for (int b = 0; b < 256; ++b) {
    unsigned char byte = static_cast<unsigned char>(b);
    KeyStep step = DecodeKey(&byte, 1, true);
    EXPECT_EQ(step.Length, 1) << b;
    EXPECT_TRUE(step.Key == NoKey || (step.Key >= 1 && step.Key <= 255)) << b;
  }
}

// The rest of an overlong sequence waits as long as a begun one, and is given up when its
// bytes stop coming, so that a key typed later is a key.
TEST(TakeKey, RestOfAnOverlongSequenceIsGivenUpWhenItStops) {
  std::string begun = "\x1b[" + std::string(SmallCapacity, '1');
  unsigned char storage[SmallCapacity];
  KeyInput in = {storage, SmallCapacity, SmallCapacity, RestNone};
  std::memcpy(storage, begun.data(), SmallCapacity);
  KeyStep dropped = TakeKey(in, false);
  EXPECT_EQ(dropped.Length, SmallCapacity);
  EXPECT_EQ(dropped.Key, NoKey);
  EXPECT_NE(in.Rest, RestNone);
  EXPECT_EQ(InputWaitMs(in), SequenceDelayMs);
  EXPECT_EQ(TakeKey(in, false).Length, 0);
  EXPECT_EQ(TakeKey(in, true).Length, 0);
  EXPECT_EQ(in.Rest, RestNone);
  storage[0] = '4';
  in.Length = 1;
  KeyStep typed = TakeKey(in, false);
  EXPECT_EQ(typed.Length, 1);
  EXPECT_EQ(typed.Key, '4');
}

TEST(FindCursorReport, FindsTheReportAmongTypedKeys) {
  std::string input = "ab\x1b[12;40Rcd";
  CursorReport report;
  ASSERT_TRUE(FindCursorReport(Bytes(input), static_cast<int>(input.size()), &report));
  EXPECT_EQ(report.Start, 2);
  EXPECT_EQ(report.Length, 8);
  EXPECT_EQ(report.Row, 12);
  EXPECT_EQ(report.Column, 40);
}

TEST(FindCursorReport, IgnoresOtherAndUnfinishedSequences) {
  for (std::string input : {Seq("\x1b[12;40"), Seq("\x1b[12R"), Seq("\x1b[;5R"), Seq("\x1b[A"),
                            Seq("\x1b[?12;40R"), Seq("12;40R")}) {
    CursorReport report;
    EXPECT_FALSE(FindCursorReport(Bytes(input), static_cast<int>(input.size()), &report)) << input;
  }
  std::string later = "\x1b[5~\x1b[3;7R";
  CursorReport report;
  ASSERT_TRUE(FindCursorReport(Bytes(later), static_cast<int>(later.size()), &report));
  EXPECT_EQ(report.Start, 4);
  EXPECT_EQ(report.Row, 3);
  EXPECT_EQ(report.Column, 7);
}

TEST(FindDeviceAttributes, FindsTheAnswerAmongTypedKeys) {
  std::string input = "a\x1b[?62;1;4cb";
  CursorReport answer;
  ASSERT_TRUE(FindDeviceAttributes(Bytes(input), static_cast<int>(input.size()), &answer));
  EXPECT_EQ(answer.Start, 1);
  EXPECT_EQ(answer.Length, 10);
  for (std::string other : {Seq("\x1b[?62;1"), Seq("\x1b[62c"), Seq("\x1b[?1;2R")}) {
    EXPECT_FALSE(FindDeviceAttributes(Bytes(other), static_cast<int>(other.size()), &answer))
        << other;
  }
}

}  // namespace
