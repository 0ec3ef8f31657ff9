// The scenario loader: every mistake is reported with the place it was made
// (the file and the field's path) and quotes at most the beginning of a
// value, a document nested too deep is refused before anything recurses
// into it, and good files load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "tools/scenario/JsonReader.h"
#include "tools/scenario/Scenario.h"

namespace orsolin::scenario {
namespace {

using namespace std::string_view_literals;

// Joins copies of one piece into a single string; zero copies give an empty string. The depth and
// excerpt tables build their large documents with it, up to a million characters.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string text;
  // Reserving the final size first means that the loop appends without reallocating, which matters
  // for the longest inputs.
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// One row of the table: a document and the part of the error message it must produce. The struct
// owns none of its texts, so whatever a row points to has to outlive the tests; string literals
// do, and a built string needs a named constant.
struct Malformed {
  const char* name;
  // A view carries its own length, so a document with a NUL byte inside stays whole. A plain
  // character pointer would end at that byte, and the rows about NUL bytes would test only the
  // text before it.
  std::string_view json;
  const char* message;  // expected within "bad.json: <path>: <message>"
};

// The fixture adds nothing of its own. It exists because TEST_P and INSTANTIATE_TEST_SUITE_P find
// each other through the class name, so a rename has to reach all three places.
class MalformedScenario : public testing::TestWithParam<Malformed> {};

// Runs once for each row. The document goes in under the name "bad.json", which the parser then
// uses as the file name in its message, so no file is needed on disk.
TEST_P(MalformedScenario, IsRefusedWithThePlaceOfTheMistake) {
  const auto& c = GetParam();
  auto result = parseScenario(std::string(c.json), "bad.json");
  // This has to be a fatal assertion: if the document loaded after all, the std::get below would
  // throw instead of showing which document was accepted.
  ASSERT_TRUE(std::holds_alternative<LoadError>(result)) << c.json;
  const std::string& message = std::get<LoadError>(result).message;
  // Searching backwards from position 0 can only match at the very start, so this is a "starts
  // with" test that does not scan the rest of the message.
  EXPECT_EQ(message.rfind("bad.json", 0), 0u) << message;
  // The expected text may sit anywhere in the message, which lets a row leave out the file name or
  // stop before a list of allowed values. A row that should pin the path from its first field on
  // has to include "bad.json: " itself.
  EXPECT_NE(message.find(c.message), std::string::npos) << "got: " << message;
}

// A JSON member without the braces of an object around it, so that withWindow can put further
// members beside it. The window is named "w1", and scripts refer to it by that name.
const char* const kWindow = R"("reader": {"windows": [{"id": "w1", "frame": [0, 25, 800, 600]}]})";

// Makes a complete document from the window above and more top-level members. The comma is written
// unconditionally, so the argument must hold at least one member and no outer braces.
std::string withWindow(const std::string& rest) { return "{" + std::string(kWindow) + ", " + rest + "}"; }

// Kept alive for the parameter table below, which holds pointers.
const std::string kUnknownActionOnWindow = withWindow(R"("script": [{"at": 1, "do": "klick", "on": "w1"}])");

// Columns count from 1 and point at the offending byte or the start of the offending token:
// {"script": []} takes 14 columns, so the NUL after it is at 1:15, and in {"a":1e400} the number
// begins at 1:6. Rows with a NUL need the sv suffix, since a conversion from a plain literal would
// stop there. Several rows sit just past a limit: 999999 plus a wait of 2 gives 1000001, over the
// 1000000 seconds allowed. The last argument turns each row's name into the test's name, so names
// must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedScenario,
    testing::Values(
        Malformed{"Empty", "", "bad.json:1:1: invalid JSON"},
        Malformed{"Truncated", "{\n  \"script\": [\n", "bad.json:3:1: invalid JSON"},
        Malformed{"NotAnObject", "[1, 2]", "bad.json: expected a JSON object at the top level"},
        Malformed{"Null", "null", "expected a JSON object at the top level"},
        // The parse reads every byte: a NUL byte does not end the document.
        Malformed{"NulAfterTheObject", "{\"script\": []}\0{\"colour\": 1}"sv,
                  "bad.json:1:15: invalid JSON: a NUL byte"},
        Malformed{"NulInAText", "{\n  \"description\": \"a\0b\"\n}"sv, "bad.json:2:20: invalid JSON: a NUL byte"},
        Malformed{"NumberOutOfRange", "{\"a\":1e400}", "bad.json:1:6: invalid JSON: number overflow parsing '1e400'"},
        Malformed{"NegativeNumberOutOfRange", "{\n  \"script\": [{\"at\": -2e308}]\n}",
                  "bad.json:2:21: invalid JSON: number overflow parsing '-2e308'"},
        Malformed{"SecondDocument", "{} {}", "bad.json:1:4: invalid JSON: syntax error"},
        Malformed{"MisspeltTopField", R"({"scrpit": []})", R"(scrpit: unknown field (did you mean "script"?))"},
        Malformed{"UnknownTopField", R"({"colour": "blue"})", "colour: unknown field"},
        Malformed{"UnknownAccessBehavior", R"({"pasteboard": {"accessBehavior": "sometimes"}})",
                  "pasteboard.accessBehavior"},
        Malformed{"UnknownAlertAnswer", R"({"pasteboard": {"alert": {"answer": "maybe"}}})", "pasteboard.alert.answer"},
        Malformed{"RunningReaderNotInstalled", R"({"readerInstalled": false, "reader": {}})",
                  "readerInstalled: a running reader is installed"},
        Malformed{"SecureInputEndsBeforeItStarts", R"({"secureInput": {"from": 5, "until": 2}})",
                  "secureInput.until: expected a time not before \"from\""},
        Malformed{"DuplicateKey", R"({"script": [{"at": 1, "at": 2}]})", "script[0].at: the field appears twice"},
        Malformed{"ScriptNotArray", R"({"script": null})", "script: expected an array, found null"},
        Malformed{"TimeNotNumber", R"({"script": [{"at": 1, "do": "grant"}, {"at": "soon"}]})",
                  "script[1].at: expected a number, found a text"},
        Malformed{"NegativeWait", R"({"script": [{"wait": -1}]})",
                  "script[0].wait: expected a number of seconds from 0 to"},
        Malformed{"TimeBeyondTheClock", R"({"script": [{"at": 1e300}]})",
                  "script[0].at: expected a number of seconds from 0 to"},
        Malformed{"WaitsAddUpBeyondTheClock", R"({"script": [{"at": 999999}, {"wait": 2}]})",
                  "script[1].wait: the step would come after 1000000 seconds"},
        Malformed{"PointBeyondTheScreens", R"({"script": [{"do": "click", "point": [1e30, 2]}]})",
                  "script[0].point[0]: expected a number of points from -10000000 to 10000000"},
        Malformed{"TinyCharacters", R"({"textLayout": {"charWidth": 1e-300}})",
                  "textLayout.charWidth: expected a number from 0.01 to 1000"},
        Malformed{"TimeGoesBack", R"({"script": [{"at": 2}, {"at": 1}]})",
                  "script[1].at: time 1 is before the previous step's time 2"},
        Malformed{"AtAndWait", R"({"script": [{"at": 2, "wait": 1}]})",
                  R"(script[0].wait: "at" and "wait" exclude each other)"},
        Malformed{"StepDoesNothing", R"({"script": [{}]})", R"(script[0]: a step needs "do")"},
        Malformed{"UnknownAction", kUnknownActionOnWindow.c_str(), R"(script[0].do: unknown value "klick")"},
        Malformed{"UnknownModifier",
                  R"({"script": [{"do": "click", "point": [1, 2], "modifiers": ["option", "hyper"]}]})",
                  R"(script[0].modifiers[1]: unknown modifier "hyper")"},
        Malformed{"ClickNowhere", R"({"script": [{"do": "click"}]})",
                  R"(script[0]: expected one of the fields "point", "on")"},
        Malformed{"ClickTwoPlaces", R"({"script": [{"do": "click", "point": [1, 2], "on": "w1"}]})",
                  R"(script[0]: the fields "point" and "on" exclude each other)"},
        Malformed{"PointOfThree", R"({"script": [{"do": "click", "point": [1, 2, 3]}]})",
                  "script[0].point: expected an array of 2 numbers, found an array of 3"},
        Malformed{"FieldOfOtherAction", R"({"script": [{"do": "grant", "point": [1, 2]}]})",
                  "script[0].point: unknown field"},
        Malformed{"KeyWithoutCharacters", R"({"script": [{"do": "keyDown", "modifiers": "command"}]})",
                  "script[0].characters: missing field"},
        Malformed{"EmptyMenuPath", R"({"script": [{"do": "menu", "choose": []}]})",
                  "script[0].choose: expected a title or a path of titles"},
        Malformed{"ActivateUnknownApp", R"({"script": [{"do": "activate", "app": "Safari"}]})",
                  R"(script[0].app: no application named "Safari")"},
        Malformed{"WindowFrameOfThree", R"({"reader": {"windows": [{"id": "w1", "frame": [1, 2, 3]}]}})",
                  "reader.windows[0].frame: expected an array of 4 numbers"},
        Malformed{"NegativeSize", R"({"reader": {"windows": [{"id": "w1", "frame": [0, 0, -5, 3]}]}})",
                  "reader.windows[0].frame: width and height must not be negative"},
        Malformed{"WindowWithoutId", R"({"reader": {"windows": [{"frame": [1, 2, 3, 4]}]}})",
                  "reader.windows[0].id: missing field"},
        Malformed{
            "NameTwice",
            R"({"reader": {"windows": [{"id": "w", "frame": [0, 0, 9, 9]}, {"id": "w", "frame": [0, 0, 9, 9]}]}})",
            R"(reader.windows[1].id: the name "w" is already used at reader.windows[0].id)"},
        Malformed{"ElementWithoutKind",
                  R"({"reader": {"windows": [{"id": "w", "frame": [0, 0, 9, 9], "content": [{"id": "x"}]}]}})",
                  R"(reader.windows[0].content[0]: expected one of the fields "staticText")"},
        Malformed{"MisspeltKind",
                  R"({"reader": {"windows": [{"id": "w", "frame": [0, 0, 9, 9], "content": [{"statictext": "x"}]}]}})",
                  R"(reader.windows[0].content[0].statictext: unknown field (did you mean "staticText"?))"},
        Malformed{"TwoKinds",
                  R"({"reader": {"windows": [{"id": "w", "frame": [0, 0, 9, 9],
                      "content": [{"button": "More", "link": "jwpub://p/E:1/2"}]}]}})",
                  R"(reader.windows[0].content[0]: the fields "link" and "button" exclude each other)"},
        Malformed{"DeepChildField",
                  R"({"reader": {"windows": [{"id": "w", "frame": [0, 0, 9, 9],
                      "content": [{"group": [{"staticText": "a", "langauge": "en"}]}]}]}})",
                  R"(reader.windows[0].content[0].group[0].langauge: unknown field (did you mean "language"?))"},
        Malformed{
            "UnknownError",
            R"({"reader": {"windows": [{"id": "w", "frame": [0, 0, 9, 9], "readErrors": {"AXFrame": "broken"}}]}})",
            R"(reader.windows[0].readErrors.AXFrame: unknown accessibility error "broken")"},
        Malformed{
            "MalformedAttribute",
            R"({"reader": {"windows": [{"id": "w", "frame": [0, 0, 9, 9], "attributes": {"AXFrame": {"rect": [1]}}}]}})",
            "reader.windows[0].attributes.AXFrame: malformed attribute value"},
        Malformed{"EditPressesZero", R"({"reader": {"notes": {"editPressesToResume": 0}}})",
                  "reader.notes.editPressesToResume: expected a number of presses from 1 to 1000"},
        Malformed{"NewWindowLater", R"({"reader": {"newWindow": {"delay": "later"}}})",
                  R"(reader.newWindow.delay: unknown value "later")"},
        Malformed{"ReaderPid", R"({"reader": {"pid": 42}})", "reader.pid: unknown field"},
        Malformed{"MainWindowUnknown", R"({"reader": {"main": "w9"}})", R"(reader.main: no window named "w9")"},
        Malformed{"FocusUnknown", R"({"reader": {"focus": "nothing"}})", R"(reader.focus: no element named "nothing")"},
        Malformed{"PermissionWord", R"({"permission": "yes"})", R"(permission: unknown value "yes")"},
        Malformed{"PermissionTime", R"({"permission": {"grantedAt": "later"}})",
                  "permission.grantedAt: expected a number"},
        Malformed{"SettingsValueObject", R"({"settings": {"values": {"language": {"code": "E"}}}})",
                  "settings.values.language: expected a Boolean, a text, a number or null"},
        Malformed{"SettingsFileEmpty", R"({"settings": {"file": ""}})",
                  "settings.file: expected a text that is not empty"},
        Malformed{"LoginStatus", R"({"loginItem": {"status": "on"}})", R"(loginItem.status: unknown value "on")"},
        Malformed{"FrontmostUnknown", R"({"frontmost": "Safari"})", R"(frontmost: no application named "Safari")"},
        Malformed{"MainScreenOutOfRange", R"({"mainScreen": 1})",
                  "mainScreen: expected the index of a screen (0 to 0) or null"},
        Malformed{"NoScreens", R"({"screens": []})", "screens: expected at least one screen"},
        Malformed{"ScreenWithoutHeight", R"({"screens": [{"frame": [0, 0, 100, 0]}]})",
                  "screens[0].frame: a screen must have a width and a height above 0"},
        Malformed{"TapFault", R"({"faults": {"eventTap": "sometimes"}})",
                  R"(faults.eventTap: unknown value "sometimes")"},
        Malformed{"PidTwice", R"({"applications": [{"name": "A", "pid": 7}, {"name": "B", "pid": 7}]})",
                  "applications[1].pid: process identifier 7 is used twice"},
        Malformed{"AppNameTwice", R"({"applications": [{"name": "A"}, {"name": "A"}]})",
                  R"(applications[1].name: two applications are named "A")"},
        Malformed{"AppWithoutName", R"({"applications": [{}]})", "applications[0].name: missing field"}),
    [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

// Documents nested deeper than kMaxDepth, as a generator gone wrong could
// make them: each is refused with the path of the value one level too deep,
// before the loader (or anything else that recurses) sees it.

// A reader window with these fields besides its id and frame.
std::string inWindow(const std::string& fields) {
  // Unlike withWindow, this puts the fields inside the window object itself. The text before them
  // ends in a comma, so they must not be empty; the closing part ends the window, the list of
  // windows, the reader and the top object, in that order.
  return R"({"reader": {"windows": [{"id": "w", "frame": [0, 25, 800, 600], )" + fields + "}]}}";
}

// A window's content whose innermost element sits `depth` levels deep, the
// top object counted as 1: the top, "reader", "windows", the window and
// "content" hold the first element at level 6, and each group adds two.
std::string nestedGroups(std::size_t depth, const std::string& innermost) {
  // The depth must be at least 6, because the subtraction is unsigned and would wrap around below
  // that. A depth of 10 gives 2 groups and puts the innermost element at level 6 + 2 * 2 = 10. An
  // odd depth rounds down: 11 also gives 2 groups.
  const std::size_t groups = (depth - 6) / 2;
  // Each opening piece starts an object and its array, and each closing piece ends both, so the
  // two counts must stay equal. The last bracket closes "content".
  return inWindow(R"("content": [)" + repeat(R"({"group": [)", groups) + innermost + repeat("]}", groups) + "]");
}

// One row for a document beyond the bound. Only the start of the path is given, because the whole
// path grows with the number of levels and would be unwieldy in a table.
struct TooDeep {
  const char* name;
  std::string (*json)();  // made when the test runs, not whenever the tests start
  const char* path;       // the start of the reported path
};

class TooDeepScenario : public testing::TestWithParam<TooDeep> {};

// Checks the two ends of the message separately: the file and the first steps of the path, then
// the reason. The long middle of the path is not compared here; NestingUpToTheBoundLoads compares
// a whole message.
TEST_P(TooDeepScenario, IsRefusedAtTheLevelTooDeep) {
  const auto& c = GetParam();
  auto result = parseScenario(c.json(), "deep.json");
  // The document is not printed on failure, as it is for the malformed rows, because it can be a
  // million characters long. The messages below are cut to 200 characters for a similar reason.
  ASSERT_TRUE(std::holds_alternative<LoadError>(result));
  const std::string& message = std::get<LoadError>(result).message;
  // Built from kMaxDepth, so the expected text follows a change of the bound. The documents do
  // not: the shallowest row, "Groups", reaches level 10006, and a bound at or above that would no
  // longer refuse it.
  const std::string ending = ": objects and arrays nested more than " + std::to_string(kMaxDepth) + " levels deep";
  EXPECT_EQ(message.rfind("deep.json: " + std::string(c.path), 0), 0u) << message.substr(0, 200);
  // Without this check a message shorter than the ending would make the unsigned subtraction below
  // wrap around, and substr would throw.
  ASSERT_GE(message.size(), ending.size());
  EXPECT_EQ(message.substr(message.size() - ending.size()), ending) << message.substr(0, 200);
}

// The rows reach the bound by different routes: nested elements, nested attribute lists, bare
// arrays where a rectangle belongs, and arrays that never close. The last one must still be
// reported as too deep and not as a syntax error, so the depth has to be noticed before the end of
// the text is. The lambdas capture nothing, which is what lets them convert to the plain function
// pointer in the struct.
INSTANTIATE_TEST_SUITE_P(
    Table, TooDeepScenario,
    testing::Values(TooDeep{"Groups", [] { return nestedGroups(6 + 2 * 5000, R"({"staticText": "x"})"); },
                            "reader.windows[0].content[0].group[0].group[0].group[0]."},
                    TooDeep{"AttributeList",
                            [] {
                              // Each of the 15000 repetitions adds two levels, an object and its
                              // "list" array, around a single number. The brackets balance, so
                              // depth is the only reason to refuse the document at this stage.
                              return inWindow(R"("attributes": {"AXChildren": )" + repeat(R"({"list": [)", 15000) +
                                              "1" + repeat("]}", 15000) + "}");
                            },
                            "reader.windows[0].attributes.AXChildren.list[0].list[0].list[0]."},
                    TooDeep{"MalformedAttribute",
                            [] {
                              // The value would also be malformed as a rectangle, but the expected
                              // complaint is the nesting. That shows the depth is checked before
                              // the attribute is interpreted.
                              return inWindow(R"("attributes": {"AXFrame": {"rect": )" + repeat("[", 100000) +
                                              repeat("]", 100000) + "}}");
                            },
                            "reader.windows[0].attributes.AXFrame.rect[0][0][0][0]"},
                    TooDeep{"UnclosedArrays", [] { return R"({"comment": )" + repeat("[", 1000000); },
                            "comment[0][0][0][0]"}),
    [](const testing::TestParamInfo<TooDeep>& info) { return std::string(info.param.name); });

// Tests both sides of the bound: an element exactly at level kMaxDepth loads, and one array more
// is refused. It relies on kMaxDepth being even and at least 6, since nestedGroups rounds an odd
// depth down and the second document would then only just reach the bound.
TEST(ScenarioLoader, NestingUpToTheBoundLoads) {
  auto deepest = parseScenario(nestedGroups(kMaxDepth, R"({"staticText": "x", "id": "deepest"})"), "ok.json");
  // The streamed part is evaluated only when the assertion fails, so std::get<LoadError> does not
  // throw when the document has loaded.
  ASSERT_TRUE(std::holds_alternative<Scenario>(deepest)) << std::get<LoadError>(deepest).message;
  std::size_t levels = 0;
  // Walks down the single chain of children with a pointer instead of recursion. The counter goes
  // up only after a step down, since the break skips the increment, so it ends as the number of
  // groups passed. The loop has no condition of its own and ends by the break or by the fatal
  // assertion.
  for (const auto* element = &std::get<Scenario>(deepest).reader->app.windows[0].content;; ++levels) {
    // Also protects the calls to front() below, which are undefined on an empty list.
    ASSERT_EQ(element->size(), 1u);
    if (element->front().children.empty()) {
      EXPECT_EQ(element->front().id, "deepest");
      break;
    }
    element = &element->front().children;
  }
  // Every group must have survived loading: a tree cut short would end at a smaller count even if
  // it were otherwise well formed.
  EXPECT_EQ(levels, (kMaxDepth - 6) / 2);

  // One level more: the innermost group's list of children.
  auto deeper = parseScenario(nestedGroups(kMaxDepth, R"({"group": []})"), "bad.json");
  // The innermost element is now a group at level kMaxDepth, so its empty "group" array is at
  // kMaxDepth + 1. An empty array counts as a level too.
  ASSERT_TRUE(std::holds_alternative<LoadError>(deeper));
  const std::string& message = std::get<LoadError>(deeper).message;
  // The path ends in ".group" without an index, because the value one level too deep is the array
  // itself and not something in it.
  const std::string path = "reader.windows[0].content[0]" + repeat(".group[0]", (kMaxDepth - 6) / 2) + ".group";
  // Here the whole message is compared, so a path that was shortened or was off by one level would
  // show up.
  EXPECT_EQ(message, "bad.json: " + path + ": objects and arrays nested more than " + std::to_string(kMaxDepth) +
                         " levels deep");
}

// Values quoted in messages: whatever the scenario holds, a message is one
// short line, with the beginning of the value and the place.
struct Quoted {
  const char* name;
  // An owned string, unlike the view in Malformed: these rows are put together from temporary
  // strings, and a view of one would dangle.
  std::string json;
  std::string message;  // expected within the message
};

class QuotedValue : public testing::TestWithParam<Quoted> {};

// Checks three things about each message: the excerpt is there, the length stays small even when
// the quoted value has 10000 characters, and no raw control character gets through.
TEST_P(QuotedValue, IsAnExcerptOnOneLine) {
  const auto& c = GetParam();
  auto result = parseScenario(c.json, "bad.json");
  ASSERT_TRUE(std::holds_alternative<LoadError>(result));
  const std::string& message = std::get<LoadError>(result).message;
  EXPECT_NE(message.find(c.message), std::string::npos) << message.substr(0, 400);
  EXPECT_LT(message.size(), 300u) << message.substr(0, 400);
  // The byte has to be unsigned. The ellipsis is encoded in UTF-8 with bytes above 0x7F, which a
  // signed char would hold as negative numbers, and they would then fail the comparison with 0x20.
  for (unsigned char byte : message) EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << message;
}

// Exactly as many characters as an excerpt keeps, so the table can use it both as a value quoted
// whole and as the visible start of a longer one.
const std::string kSixty = repeat("y", 60);

INSTANTIATE_TEST_SUITE_P(
    Table, QuotedValue,
    testing::Values(
        Quoted{"UnknownWord", R"({"permission": ")" + repeat("y", 10000) + R"("})",
               R"(bad.json: permission: unknown value ")" + kSixty + "\u2026\"; expected one of"},
        Quoted{"WordOfSixty", R"({"permission": ")" + kSixty + R"("})", "unknown value \"" + kSixty + "\";"},
        Quoted{"MalformedAttribute",
               inWindow(R"("attributes": {"AXFrame": {"rect": ")" + repeat("x", 10000) + R"("}})"),
               R"(reader.windows[0].attributes.AXFrame: malformed attribute value: {"rect":")" + repeat("x", 51) +
                   "\u2026"},
        Quoted{"LongNumber", R"({"a": 1)" + repeat("0", 10000) + "}",
               "bad.json:1:7: invalid JSON: number overflow parsing '1" + repeat("0", 59) + "\u2026'"},
        Quoted{"UnclosedText", R"({"description": ")" + repeat("z", 10000),
               "invalid JSON: syntax error while parsing value - invalid string: missing closing quote; last read: "
               "'\"" +
                   repeat("z", 59) + "\u2026'"},
        Quoted{"LongField", "{\"" + repeat("k", 10000) + "\": 1}",
               "bad.json: " + repeat("k", 60) + "\u2026: unknown field"},
        Quoted{"ControlCharacters", R"({"permission": "\u001b[2J\r\n\u0085\u007f\\"})",
               R"(unknown value "\x1b[2J\r\n\u0085\x7f\\")"},
        Quoted{"ControlCharactersInAField", R"({"script": [{"do": "grant", "\u001b]0;x\u0007": 1}]})",
               R"(bad.json: script[0].\x1b]0;x\x07: unknown field)"}),
    [](const testing::TestParamInfo<Quoted>& info) { return std::string(info.param.name); });

// The form texts take on a line: control characters escaped, the rest of
// UTF-8 kept.
struct Escaped {
  const char* name;
  // A view, so that the row with a NUL byte in the middle keeps the bytes after it.
  std::string_view text;
  const char* shown;
};

class EscapedText : public testing::TestWithParam<Escaped> {};

// Compares the whole result, so a character escaped needlessly fails just as one left raw does.
TEST_P(EscapedText, IsOneReadableLine) { EXPECT_EQ(escapeControls(GetParam().text), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(
    Table, EscapedText,
    testing::Values(Escaped{"Plain", "Keep On the Watch (John 3:16)", "Keep On the Watch (John 3:16)"},
                    Escaped{"Unicode", "Ésaïe — “Isaïe” 🙂", "Ésaïe — “Isaïe” 🙂"},
                    Escaped{"LineBreaks", "a\nb\rc\td", R"(a\nb\rc\td)"}, Escaped{"Backslash", R"(a\nb)", R"(a\\nb)"},
                    Escaped{"C0AndDel", "\x1b[31m\x07\x7f", R"(\x1b[31m\x07\x7f)"},
                    Escaped{"Nul", "a\0b"sv, R"(a\x00b)"}, Escaped{"C1", "\u0085\u009b1m", R"(\u0085\u009b1m)"},
                    Escaped{"LineSeparators", "a\u2028b\u2029c", R"(a\u2028b\u2029c)"},
                    Escaped{"DirectionControls", "a\u202Eb\u2067c\u2069\u200F", R"(a\u202eb\u2067c\u2069\u200f)"},
                    Escaped{"InvisibleFormat", "\u200B\u00AD\u2060\uFEFF\U000E0001",
                            R"(\u200b\u00ad\u2060\ufeff\U000e0001)"},
                    Escaped{"NotUtf8", "\xff\x9b\xc3(\xe2\x82", R"(\xff\x9b\xc3(\xe2\x82)"},
                    Escaped{"OverlongAndSurrogate", "\xc0\x8a\xed\xa0\x80", R"(\xc0\x8a\xed\xa0\x80)"}),
    [](const testing::TestParamInfo<Escaped>& info) { return std::string(info.param.name); });

// The accented letter takes two bytes in UTF-8, so 60 of them are 120 bytes and must still come
// back whole. Counting bytes would cut them, possibly in the middle of a character.
TEST(Excerpt, CutsAfterSixtyCharactersNotBytes) {
  EXPECT_EQ(excerpt(repeat("é", 60)), repeat("é", 60));
  EXPECT_EQ(excerpt(repeat("é", 61)), repeat("é", 60) + "\u2026");
  // The limit counts characters before escaping: 60 line feeds are kept and become 120 characters
  // on the line. An escape sequence is therefore never cut in half.
  EXPECT_EQ(excerpt(repeat("\n", 61)), repeat("\\n", 60) + "\u2026");
}

// Goes through loadScenario, which opens the file itself, while most tests here hand the text to
// parseScenario. The message must give the full path, not just the file name.
TEST(ScenarioLoader, MissingFileNamesTheFile) {
  auto result = loadScenario("/nonexistent/orsolin/scenario.json");
  ASSERT_TRUE(std::holds_alternative<LoadError>(result));
  EXPECT_NE(std::get<LoadError>(result).message.find("/nonexistent/orsolin/scenario.json: cannot open"),
            std::string::npos);
}

// A "wait" adds to the previous step's time and an "at" sets the time outright: 0 + 0.5 = 0.5,
// then 2, then 2 + 1.25 = 3.25. The first step has a time but no "do" and still loads, whereas the
// empty step in the table above is refused.
TEST(ScenarioLoader, StepTimesAddUpFromAtAndWait) {
  auto result = parseScenario(R"({"script": [{"wait": 0.5}, {"at": 2, "do": "grant"}, {"wait": 1.25, "do": "revoke"},
                                              {"do": "grant"}]})",
                              "ok.json");
  ASSERT_TRUE(std::holds_alternative<Scenario>(result)) << std::get<LoadError>(result).message;
  const auto& script = std::get<Scenario>(result).script;
  // Fatal, because the indexing below would read past the end of a shorter script.
  ASSERT_EQ(script.size(), 4u);
  EXPECT_DOUBLE_EQ(script[0].time, 0.5);
  EXPECT_DOUBLE_EQ(script[1].time, 2.0);
  EXPECT_DOUBLE_EQ(script[2].time, 3.25);
  EXPECT_DOUBLE_EQ(script[3].time, 3.25);  // neither: the previous step's time
}

// Modifier names are accepted in different case, in short form and with or without the space, and
// a single name may stand without an array. All of them end up as bits in one flags value.
TEST(ScenarioLoader, ModifierNamesAndPasteShorthand) {
  auto result = parseScenario(R"({"script": [
      {"do": "click", "point": [1, 2], "modifiers": ["Option", "cmd", "Caps Lock"]},
      {"do": "paste", "modifiers": "capslock", "clipboard": null}]})",
                              "ok.json");
  ASSERT_TRUE(std::holds_alternative<Scenario>(result)) << std::get<LoadError>(result).message;
  const auto& script = std::get<Scenario>(result).script;
  EXPECT_EQ(script[0].flags, platform::kCGEventFlagMaskAlternate | platform::kCGEventFlagMaskCommand |
                                 platform::kCGEventFlagMaskAlphaShift);
  // The step names only caps lock; the command flag and the "v" below come from "paste", which
  // stands for the key press Command-V. Modifiers given in the step are added to that and do not
  // replace it.
  EXPECT_EQ(script[1].flags, platform::kCGEventFlagMaskCommand | platform::kCGEventFlagMaskAlphaShift);
  EXPECT_EQ(script[1].characters, "v");
  // Checked apart from the text, because a missing text alone would not show that the step changes
  // the clipboard.
  EXPECT_TRUE(script[1].details().setsClipboard);
  EXPECT_FALSE(script[1].details().text.has_value());  // null: an empty pasteboard
}

// Loads three independent parts from one document and checks that each value arrives in its own
// field. The words are converted on the way: "alwaysDeny" becomes an enumerator and the answer
// "deny" becomes a false allow.
TEST(ScenarioLoader, PasteboardSecureInputAndFullScreen) {
  auto result = parseScenario(R"({"pasteboard": {"accessBehavior": "alwaysDeny", "alert": {"answerAfter": 2,
                                                  "answer": "deny"}},
                                  "secureInput": {"application": "Terminal", "from": 1, "until": 3},
                                  "reader": {"windows": [{"id": "w1", "frame": [0, 25, 800, 600],
                                                          "fullScreen": true}]}})",
                              "ok.json");
  ASSERT_TRUE(std::holds_alternative<Scenario>(result)) << std::get<LoadError>(result).message;
  const auto& scenario = std::get<Scenario>(result);
  // The optional parts are asserted before they are dereferenced, here and for the secure input
  // and the reader below.
  ASSERT_TRUE(scenario.pasteboard);
  EXPECT_EQ(scenario.pasteboard->accessBehavior, platform::PasteboardAccessBehavior::AlwaysDeny);
  EXPECT_DOUBLE_EQ(scenario.pasteboard->answerAfter, 2);
  EXPECT_FALSE(scenario.pasteboard->allow);
  ASSERT_TRUE(scenario.secureInput);
  EXPECT_EQ(scenario.secureInput->application, "Terminal");
  EXPECT_DOUBLE_EQ(scenario.secureInput->from, 1);
  EXPECT_EQ(scenario.secureInput->until, 3.0);
  ASSERT_TRUE(scenario.reader);
  // Unlike the index operator, at() throws when there is no window, which the test framework
  // reports as a failure.
  EXPECT_TRUE(scenario.reader->app.windows.at(0).fullScreen);
}

// The name passed to parseScenario is more than a label for messages: its directory is the base
// for a relative settings path, so /tmp/scenarios/s.json and state/defaults.json combine as shown.
// The test creates neither file, so loading must not depend on the settings file being there.
TEST(ScenarioLoader, SettingsFileIsFoundBesideTheScenario) {
  auto result = parseScenario(R"({"settings": {"file": "state/defaults.json"}})", "/tmp/scenarios/s.json");
  ASSERT_TRUE(std::holds_alternative<Scenario>(result));
  EXPECT_EQ(std::get<Scenario>(result).settings.file, std::filesystem::path("/tmp/scenarios/state/defaults.json"));
}

// ORSOLIN_SOURCE_DIR has to be defined by the build as a string literal, since it is joined to
// "/examples" at compile time. Only the directory itself is listed, not its subdirectories, and a
// missing directory makes the iterator throw and the test fail.
TEST(ScenarioLoader, EveryShippedExampleLoads) {
  std::size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ORSOLIN_SOURCE_DIR "/examples")) {
    if (entry.path().extension() != ".json") continue;
    ++seen;
    auto result = loadScenario(entry.path());
    // Not fatal, so one run names every example that fails to load and not just the first.
    EXPECT_TRUE(std::holds_alternative<Scenario>(result))
        << entry.path() << ": " << std::get<LoadError>(result).message;
  }
  // Without a minimum count the test would pass on a directory with no scenarios in it, having
  // checked nothing. Removing examples until fewer than three are left means lowering this number.
  EXPECT_GE(seen, 3u);
}

}  // namespace
}  // namespace orsolin::scenario
