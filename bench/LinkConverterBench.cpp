// Speed of the core link logic: conversion per rule, scripture detection on
// notes of growing length, and building a language's pattern and prefilter.
//
// Run on an optimised build, e.g.
//   orsolin_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "OrsolinCore/Languages.h"
#include "OrsolinCore/LinkConverter.h"
#include "OrsolinCore/LinkConverterDetail.h"

namespace {

using orsolin::LinkConverter;

constexpr std::array<const char*, 7> ruleLinks{
    "jwpub://b/NWTR/40:5:3-40:5:12",
    "jwlibrary://v1/bible/nwtsty:E/lookup/x/43:3:16",
    "jwpub://c/E:1001070147/3:16-3:18",
    "jwpub://p/E:123456/7",
    "https://www.jw.org/finder?srcid=share&wtlocale=F&prefer=lang&docid=123456&par=3",
    "https://wol.jw.org/a/wol/d/b/lp-e/123456#h=12",
    "https://wol.jw.org/a/wol/b/b/lp-e/nwtsty/43/3#v=43:3:16",
};

void BM_Convert(benchmark::State& state) {
  const LinkConverter converter{"X", "nwtsty"};
  const std::string link = ruleLinks[static_cast<std::size_t>(state.range(0)) - 1];
  for (auto _ : state) benchmark::DoNotOptimize(converter.convert(link));
}
BENCHMARK(BM_Convert)->DenseRange(1, 7)->ArgName("R");

// Note text: ordinary prose with capitalised words and numbers, and a
// reference after every two or three sentences (every 200 to 330 characters,
// about 250 on average).
struct NoteText {
  std::vector<const char*> sentences;
  std::vector<const char*> references;
};

const NoteText english{
    {"The Lord is my shepherd, and Peter said to them in Jerusalem that all the nations will come to him. ",
     "When Mary and Martha went up to Bethany in the spring of 33, many of the Jews had come to comfort them. ",
     "Paul wrote from Rome to the congregation in Philippi about joy, and 2 or 3 of his companions agreed. ",
     "In the days of King Hezekiah the Assyrian army stood before the walls, yet the city was not taken. "},
    {"John 3:16", "Ps. 23", "1 Sam. 17:45", "Ge 2:4-3:24", "Jude 3", "Rev. 21:3, 4", "Matthew 24:14", "Isa 65:17"},
};

const NoteText german{
    {"Der Herr ist mein Hirte, und Petrus sagte ihnen in Jerusalem, dass alle Nationen zu ihm kommen werden. ",
     "Als Maria und Martha im Fr\u00fchjahr 33 nach Bethanien gingen, waren viele Juden gekommen, um sie zu "
     "tr\u00f6sten. ",
     "Paulus schrieb aus Rom an die Versammlung in Philippi \u00fcber Freude, und 2 oder 3 Gef\u00e4hrten stimmten "
     "zu. ",
     "In den Tagen des K\u00f6nigs Hiskia stand das Heer der Assyrer vor den Mauern, doch die Stadt fiel nicht. "},
    {"Joh. 3:16", "Ps. 23", "1. Sam. 17:45", "1Mo 2:4-3:24", "Jud 3", "Offb 21:3, 4", "Mat. 24:14", "Jes 65:17"},
};

std::string makeNote(const NoteText& language, std::size_t bytes) {
  std::string note;
  std::size_t i = 0;
  while (note.size() < bytes) {
    note += language.sentences[i % language.sentences.size()];
    note += language.sentences[(i + 1) % language.sentences.size()];
    if (i % 3 == 2) note += language.sentences[(i + 2) % language.sentences.size()];
    note += "See ";
    note += language.references[i % language.references.size()];
    note += ". ";
    ++i;
  }
  note.resize(bytes);
  return note;
}

void scriptures(benchmark::State& state, const NoteText& language, const char* wtlocale) {
  const std::string note = makeNote(language, static_cast<std::size_t>(state.range(0)));
  std::size_t references = 0;
  for (auto _ : state) {
    auto found = LinkConverter::scriptures(note, wtlocale);
    references = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.counters["references"] = static_cast<double>(references);
  state.counters["charsPerReference"] = references ? static_cast<double>(note.size()) / references : 0.0;
}
void BM_ScripturesEnglish(benchmark::State& state) { scriptures(state, english, "E"); }
void BM_ScripturesGerman(benchmark::State& state) { scriptures(state, german, "X"); }
BENCHMARK(BM_ScripturesEnglish)->Arg(1 << 10)->Arg(10 << 10)->Arg(100 << 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScripturesGerman)->Arg(1 << 10)->Arg(10 << 10)->Arg(100 << 10)->Unit(benchmark::kMicrosecond);

// The same prose without any reference: every candidate place is a miss.
std::string makeProse(const NoteText& language, std::size_t bytes) {
  std::string prose;
  for (std::size_t i = 0; prose.size() < bytes; ++i) prose += language.sentences[i % language.sentences.size()];
  prose.resize(bytes);
  return prose;
}

// Capitalised words only, many of them beginning like a book name: the worst
// case for German, where every noun is capitalised.
const char* const capitalisedWords =
    "Der Herr Petrus Jerusalem Nationen Maria Martha Fr\u00fchjahr Bethanien Juden Paulus Rom Versammlung "
    "Philippi Freude Gef\u00e4hrten Tagen K\u00f6nigs Hiskia Heer Assyrer Mauern Stadt Richter Josua Markus "
    "Lukas Johannes Daniel Hosea Amos Jona Micha Nahum Esra Hiob Psalmen Spr\u00fcche Prediger Hohelied Jesaja "
    "Jeremia Klagelieder Hesekiel Ruth Esther Mose Samuel K\u00f6nige Chronika Apostelgeschichte R\u00f6mer "
    "Korinther Galater Epheser Philipper Kolosser Thessalonicher Timotheus Titus Philemon Hebr\u00e4er Jakobus "
    "Judas Offenbarung Genesis Exodus Obadja Haggai Sacharja Maleachi Matth\u00e4us Zephanja Habakuk Joel ";

std::string makeCapitalised(std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += capitalisedWords;
  text.resize(bytes);
  return text;
}

void findIn(benchmark::State& state, const std::string& text, const char* wtlocale) {
  std::size_t references = 0;
  for (auto _ : state) {
    auto found = LinkConverter::scriptures(text, wtlocale);
    references = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["references"] = static_cast<double>(references);
}
void BM_ScripturesNoReferenceEnglish(benchmark::State& state) {
  findIn(state, makeProse(english, static_cast<std::size_t>(state.range(0))), "E");
}
void BM_ScripturesNoReferenceGerman(benchmark::State& state) {
  findIn(state, makeProse(german, static_cast<std::size_t>(state.range(0))), "X");
}
void BM_ScripturesCapitalisedGerman(benchmark::State& state) {
  findIn(state, makeCapitalised(static_cast<std::size_t>(state.range(0))), "X");
}
BENCHMARK(BM_ScripturesNoReferenceEnglish)->Arg(100 << 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScripturesNoReferenceGerman)->Arg(100 << 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScripturesCapitalisedGerman)->Arg(100 << 10)->Unit(benchmark::kMicrosecond);

void BM_MarginalReference(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LinkConverter::marginalReference("Ge 1:1; 2:3", "E"));
}
BENCHMARK(BM_MarginalReference);

void BM_PastedLink(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(LinkConverter::pastedLink("  see https://www.jw.org/finder?docid=1&par=2. \n"));
  }
}
BENCHMARK(BM_PastedLink);

// Assembling and compiling one language's pattern, without the cache.
void BM_BuildPattern(benchmark::State& state) {
  const std::string code(orsolin::languages[static_cast<std::size_t>(state.range(0))].code);
  state.SetLabel(code);
  for (auto _ : state) benchmark::DoNotOptimize(orsolin::detail::buildScriptureRegex(code));
}
BENCHMARK(BM_BuildPattern)->DenseRange(0, 6)->ArgName("language")->Unit(benchmark::kMillisecond);

// Building one language's prefilter, without the cache; "bytes" is the memory
// it holds.
void BM_BuildPrefilter(benchmark::State& state) {
  const std::string code(orsolin::languages[static_cast<std::size_t>(state.range(0))].code);
  state.SetLabel(code);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto prefilter = orsolin::detail::buildScripturePrefilter(code);
    bytes = prefilter->memoryBytes();
    benchmark::DoNotOptimize(prefilter);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildPrefilter)->DenseRange(0, 6)->ArgName("language")->Unit(benchmark::kMillisecond);

}  // namespace
