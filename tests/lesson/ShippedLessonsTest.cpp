// The lessons that ship with the program, read back through the lesson reader and the algorithms
// the training views use on them; and the build tool that makes them, fed with faulty sources.

#include "lesson/Directives.h"
#include "lesson/MetreMap.h"
#include "lesson/MidiFile.h"
#include "lesson/Quantise.h"
#include "lesson/Sections.h"
#include "lesson/TrackList.h"
#include "support/RecordingMessageHook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Resolution index of a lesson without "Res" directives (the document's construction default).
constexpr int kDefaultResolution = 2;

// One lesson as a test parameter. The source and built paths share the same name, so a test can
// compare what was written with what the tool made of it.
struct ShippedLesson {
    std::string name; // file name without extension
    fs::path source;
    fs::path built;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShippedLesson. Without it a failing parameter would be printed as raw bytes or not readably.
void PrintTo(const ShippedLesson& lesson, std::ostream* out) {
    *out << lesson.name;
}

// Lists the sources, not the built files: a source whose lesson was not built still becomes a
// test, and that test fails in SetUp. The sort is needed because a directory iterator gives its
// entries in no specified order.
std::vector<ShippedLesson> AllLessons() {
    std::vector<ShippedLesson> lessons;
    for (const auto& entry : fs::directory_iterator(MAVON_LESSON_SOURCES)) {
        if (entry.path().extension() != ".lesson")
            continue;
        const std::string name = entry.path().stem().string();
        lessons.push_back({name, entry.path(), fs::path(MAVON_LESSONS_DIR) / (name + ".mav")});
    }
    std::sort(lessons.begin(), lessons.end(),
              [](const ShippedLesson& a, const ShippedLesson& b) { return a.name < b.name; });
    return lessons;
}

// The number of "stage" statements of a source.
int SourceStages(const fs::path& source) {
    std::ifstream in(source);
    int stages = 0;
    for (std::string line; std::getline(in, line);) {
        // Cuts a trailing comment. Without a semicolon find gives npos, and substr then keeps the
        // whole line.
        line = line.substr(0, line.find(';'));
        std::istringstream words(line);
        std::string word;
        // Just the first word counts, so a title or text containing "stage" adds nothing. Blank
        // and comment lines yield no word at all.
        if (words >> word && word == "stage")
            ++stages;
    }
    return stages;
}

// One stage of a loaded lesson. The track numbers are absolute in the lesson's list, not relative
// to the stage; FindStageTracks fills in the last four after the directives have been loaded.
struct Stage {
    std::uint32_t first = 0;
    StageDirectives directives;
    std::uint32_t target1 = 0;
    std::uint32_t target2 = 0;
    std::uint32_t fingeringRH = 0; // 0: none
    std::uint32_t fingeringLH = 0;
};

// Target and fingering tracks as the lesson document takes them from a loaded stage: the last
// record carrying the role, else the stage's first track (first + 1 for the second target).
void FindStageTracks(Stage& stage) {
    stage.target1 = stage.first;
    stage.target2 = stage.first + 1;
    // The roles are bits and one track may carry several, hence separate tests instead of an else
    // chain. Running upwards lets a later track replace an earlier one with the same role. In a
    // stage starting at track 4, index 1 is track 5.
    for (int i = 0; i < stage.directives.trackCount; ++i) {
        const std::uint16_t roles = stage.directives.tracks[i].roles;
        const std::uint32_t number = stage.first + static_cast<std::uint32_t>(i);
        if (roles & kRoleFirstTarget)
            stage.target1 = number;
        if (roles & kRoleSecondTarget)
            stage.target2 = number;
        if (roles & kRoleFingeringRH)
            stage.fingeringRH = number;
        if (roles & kRoleFingeringLH)
            stage.fingeringLH = number;
    }
}

// Loads one shipped lesson and splits it into stages before each test. The steps in SetUp build on
// one another: the tracks are read first, then the metre map and section index are made from them,
// and last the directives are loaded stage by stage.
class ShippedLessonTest : public testing::TestWithParam<ShippedLesson> {
protected:
    void SetUp() override {
        TrackListInit(&m_list);
        ASSERT_TRUE(fs::exists(GetParam().built)) << GetParam().built;
        ASSERT_EQ(ReadMidiFile(GetParam().built.c_str(), &m_list, 0), 1);
        ASSERT_EQ(BuildMetreMap(&m_list), 1);
        IndexSections(&m_list);
        // The streamed text is evaluated just when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(m_hook.Messages().empty()) << m_hook.Messages().front().text;
        // Stages as the document counts them: from track 1, each next one after the previous.
        std::uint32_t first = 1;
        // The loop ends at the first track number for which no directives load. A stage of three
        // tracks starting at 1 makes the next one start at 4.
        for (;;) {
            auto stage = std::make_unique<Stage>();
            stage->first = first;
            // Must be set before the directives are loaded. The stages share this one grid, which
            // is declared before m_stages and therefore destroyed after them.
            stage->directives.grid = &m_grid;
            if (LoadTrackDirectives(&m_list, first, &stage->directives) != 1)
                break;
            FindStageTracks(*stage);
            first += static_cast<std::uint32_t>(stage->directives.trackCount);
            m_stages.push_back(std::move(stage));
        }
    }
    // GoogleTest calls this even when an assertion in SetUp failed. The list was initialised first
    // there, so it can be freed however far the loading got.
    void TearDown() override { TrackListFree(&m_list); }

    // The measures of the whole stage.
    std::pair<int, int> StageRange(const Stage& stage) {
        // Output pointers that are not needed may be null. EXPECT is used because the fatal ASSERT
        // macros cannot stand in a function that returns a value.
        int choice = SectionChoiceWhole, first = -1, last = -1;
        EXPECT_EQ(SelectSectionOrExample(&m_list, kSectionTypeWhole, SectionChoiceWhole, 4, &choice,
                                         nullptr, nullptr, nullptr, stage.target1, stage.target2,
                                         &first, &last, nullptr, nullptr, nullptr),
                  1);
        return {first, last};
    }

    testing_support::RecordingMessageHook m_hook;
    TrackList m_list{};
    TupletGrid m_grid{};
    std::vector<std::unique_ptr<Stage>> m_stages;
};

// Guards the numbering of tracks as well as the count of stages. In a stage of one track the
// default second target is first + 1, which falls outside the stage and fails the range check
// below.
TEST_P(ShippedLessonTest, HasTheStagesOfItsSourceEachWithTwoTargetsOfItsOwn) {
    ASSERT_EQ(static_cast<int>(m_stages.size()), SourceStages(GetParam().source));
    EXPECT_NE(m_list.Title, nullptr);
    for (const auto& stage : m_stages) {
        SCOPED_TRACE("stage from track " + std::to_string(stage->first));
        // Exclusive: the number of the next stage's first track.
        const std::uint32_t end = stage->first + stage->directives.trackCount;
        for (std::uint32_t target : {stage->target1, stage->target2}) {
            EXPECT_GE(target, stage->first);
            EXPECT_LT(target, end);
            ASSERT_NE(TrackListFind(&m_list, target), nullptr);
        }
        EXPECT_NE(stage->target1, stage->target2);
        int measure = 0, tick = 0;
        // One target with notes is enough, so a stage may leave the other hand resting throughout.
        EXPECT_TRUE(TrackFirstMeasure(&m_list, stage->target1, &measure, &tick) == 1 ||
                    TrackFirstMeasure(&m_list, stage->target2, &measure, &tick) == 1)
            << "a stage without notes";
    }
}

// The section markers of a stage run from the last one at or before its start to the one before
// the first at or after its end; each must choose, and together they must cover the stage.
TEST_P(ShippedLessonTest, EverySectionOfEveryStageChooses) {
    TrackHeader* markers = TrackListFind(&m_list, MarkerTrack);
    ASSERT_NE(markers, nullptr);
    // Has to be fatal: count is unsigned, and count - 1 below would wrap round for an empty track.
    ASSERT_GT(markers->count, 0u) << "a lesson without sections";
    for (const auto& stage : m_stages) {
        SCOPED_TRACE("stage from track " + std::to_string(stage->first));
        const auto [stageFirst, stageLast] = StageRange(*stage);
        int ticksPerMeasure = 0;
        const int from = MeasureToTicks(&m_list, stageFirst, &ticksPerMeasure);
        const int to = MeasureToTicks(&m_list, stageLast, &ticksPerMeasure) + ticksPerMeasure;
        // The first loop runs upwards and keeps the last marker at or before the start; the second
        // runs downwards and keeps the first at or after the end. For markers at 0, 7680, 15360
        // and 23040 and a stage from 0 to 23040, i1 is 0 and i2 is 3. Without a match the defaults
        // stay, and the checks on the marker times report it.
        std::uint32_t i1 = 0, i2 = markers->count - 1;
        for (std::uint32_t i = 0; i < markers->count; ++i)
            if (static_cast<int>(EventGetTime(&markers->events[i])) <= from)
                i1 = i;
        for (std::uint32_t i = markers->count; i-- > 0;)
            if (static_cast<int>(EventGetTime(&markers->events[i])) >= to)
                i2 = i;
        ASSERT_LT(i1, i2) << "no section marker inside the stage";
        EXPECT_EQ(static_cast<int>(EventGetTime(&markers->events[i1])), from)
            << "the stage does not start with a section";
        EXPECT_EQ(static_cast<int>(EventGetTime(&markers->events[i2])), to)
            << "no marker at the stage's end: its last section cannot be drawn";

        // Carries the measure at which the next section has to begin. If one section gives 0 to 3,
        // the next must start at 4, so both gaps and overlaps are caught.
        int expectedFirst = stageFirst;
        for (std::uint32_t k = i1; k < i2; ++k) {
            int choice = SectionChoiceWhole, first = -1, last = -1;
            ASSERT_EQ(SelectSectionOrExample(&m_list, kSectionTypeMarkers, static_cast<int>(k), 4,
                                             &choice, nullptr, nullptr, nullptr, stage->target1,
                                             stage->target2, &first, &last, nullptr, nullptr,
                                             nullptr),
                      1);
            // The return value alone proves little: an index that is not accepted also returns 1,
            // but with the whole range and SectionChoiceWhole.
            EXPECT_EQ(choice, static_cast<int>(k));
            EXPECT_EQ(first, expectedFirst) << "marker " << k;
            EXPECT_LE(first, last) << "marker " << k;
            expectedFirst = last + 1;
        }
        EXPECT_EQ(expectedFirst, stageLast + 1) << "the sections do not reach the stage's end";

        int plain = 0, examples = 0;
        CountSections(0, markers, i1, i2, nullptr, &plain, &examples);
        // A random request falls back to examples when there is no plain section, so this is what
        // makes the isExample check below meaningful. The draw is not scripted here, and the check
        // has to hold for whichever section comes up.
        EXPECT_GT(plain, 0) << "a stage with nothing to practise";
        int choice = SectionChoiceWhole, isExample = -1;
        ASSERT_EQ(SelectSectionOrExample(&m_list, kSectionTypeMarkers, SectionChoiceRandom, 4,
                                         &choice, nullptr, nullptr, nullptr, stage->target1,
                                         stage->target2, nullptr, nullptr, nullptr, nullptr,
                                         &isExample),
                  1);
        EXPECT_EQ(isExample, 0);
        // Covers a partly filled last block too: for measures 0 to 9 the blocks are 0, 1 and 2.
        // Too high a block number is clamped by the selection, so a block count that is too small
        // shows up as a wrong first measure.
        for (int block = 0; block * 4 <= stageLast - stageFirst; ++block) {
            int first = -1, last = -1;
            choice = SectionChoiceWhole;
            ASSERT_EQ(SelectSectionOrExample(
                          &m_list, kSectionTypeBlocks, block, 4, &choice, nullptr, nullptr, nullptr,
                          stage->target1, stage->target2, &first, &last, nullptr, nullptr, nullptr),
                      1);
            EXPECT_EQ(first, stageFirst + 4 * block);
        }
    }
}

// Every measure of every target track, quantised on the grid the document would use there, is
// a row of chords and rests that neither overlap nor cross the bar line, loses no note, and every
// fingering of the stage lands on a chord.
TEST_P(ShippedLessonTest, QuantisedNotesAndRestsFillEveryMeasure) {
    for (const auto& stage : m_stages) {
        SCOPED_TRACE("stage from track " + std::to_string(stage->first));
        const auto [stageFirst, stageLast] = StageRange(*stage);
        // Pairs each target with the fingering track of its own hand; a fingering number of 0
        // means that hand has none.
        const std::pair<std::uint32_t, std::uint32_t> staves[] = {
            {stage->target1, stage->fingeringRH}, {stage->target2, stage->fingeringLH}};
        for (const auto& [target, fingering] : staves) {
            // Summed over all measures of the stage and compared with the size of the fingering
            // track at the end, so a fingering outside the stage's measures is missed in the sum
            // and fails too.
            int fingeringsAttached = 0;
            for (int measure = stageFirst; measure <= stageLast; ++measure) {
                SCOPED_TRACE("track " + std::to_string(target) + ", measure " +
                             std::to_string(measure + 1));
                SectionDirectives section;
                char text[256];
                SectionTextAtMeasure(&m_list, measure, text, sizeof text, &section, &m_grid);
                // A negative value means not set. The section's directive wins over the stage's,
                // and the stage's over the default.
                const int resolution = section.resolution >= 0 ? section.resolution
                                       : stage->directives.resolution >= 0
                                           ? stage->directives.resolution
                                           : kDefaultResolution;
                TupletGrid grid; // grid 0 and the triplets on, as the document builds it
                // Each resolution step halves the grid step: at 480 ticks per quarter, resolution
                // 2 gives 480 >> 2 = 120 ticks, a sixteenth.
                TupletGridSetSteps(grid, m_list.ticksPerQuarter >> resolution);
                // The two arrays are offset by one: the section's is indexed by the grid number,
                // the stage's starts at grid 1. Either of them is enough to switch a grid on.
                for (int k = 1; k < kTupletGridCount; ++k)
                    if (section.tuplets[k] || stage->directives.tuplets[k - 1])
                        grid.enabled[k] = 1;

                CScoreItemList items;
                const int count =
                    CollectQuantisedChords(&m_list, target, measure, grid, &items, nullptr);
                // End of the previous chord in ticks from the bar line. A gap before the next
                // chord is a rest and passes; a start before this value is an overlap.
                std::int32_t end = 0;
                int notes = 0;
                for (std::size_t i = 0; i < items.GetCount(); ++i) {
                    const auto* chord = static_cast<const CChordItem*>(items.GetAt(i));
                    EXPECT_GE(chord->m_start, end) << "chords overlap at item " << i;
                    EXPECT_GT(chord->m_length, 0);
                    end = chord->m_start + chord->m_length;
                    notes += chord->m_noteCount;
                }
                EXPECT_LE(end, items.m_measureLength) << "a note crosses the bar line";

                int ticksPerMeasure = 0;
                const auto start =
                    static_cast<std::uint32_t>(MeasureToTicks(&m_list, measure, &ticksPerMeasure));
                TrackHeader* track = TrackListFind(&m_list, target);
                int noteOns = 0;
                std::set<std::uint32_t> onsets;
                for (std::uint32_t i = 0; i < track->count; ++i) {
                    const std::uint32_t t = EventGetTime(&track->events[i]);
                    // Half-open range: a note exactly on the next bar line belongs to the next
                    // measure and is not counted twice.
                    if (EventIsNoteOn(&track->events[i]) && t >= start &&
                        t < start + static_cast<std::uint32_t>(ticksPerMeasure)) {
                        ++noteOns;
                        onsets.insert(t);
                    }
                }
                EXPECT_EQ(notes, noteOns) << "notes lost to quantising";
                // The set merges notes that start together, so a triad adds three to noteOns but
                // one onset. Fewer items than onsets means that different onsets were rounded to
                // the same grid position.
                EXPECT_EQ(items.GetCount(), onsets.size())
                    << "notes played one after the other shown as one chord";
                // Measures without chords are skipped. A fingering standing in one is then not
                // counted, and the total below comes out short.
                if (fingering != 0 && count > 0)
                    fingeringsAttached +=
                        AttachFingerings(&m_list, fingering, measure, grid, &items);
            }
            if (fingering != 0) {
                TrackHeader* track = TrackListFind(&m_list, fingering);
                ASSERT_NE(track, nullptr);
                EXPECT_EQ(track->kind, TrackKind::Fingering);
                EXPECT_EQ(fingeringsAttached, static_cast<int>(track->count))
                    << "a fingering of track " << fingering << " stands on no chord";
            }
        }
    }
}

// GoogleTest allows only letters, digits and underscores in these names and requires them to be
// unique. The file names hold spaces and dashes, so just their two-digit number is used: "01
// Beginner - Basics, 4_4 Time" becomes "Lesson01".
std::string LessonTestName(const testing::TestParamInfo<ShippedLesson>& info) {
    return "Lesson" + info.param.name.substr(0, 2);
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedLessonTest, testing::ValuesIn(AllLessons()),
                         LessonTestName);

// "NN Level - Topic, Metre", as the default lesson's name.
bool FollowsThePattern(const std::string& name) {
    // The length test comes first because it protects the three index accesses. The casts matter
    // because isdigit is undefined for a negative char.
    if (name.size() < 3 || !std::isdigit(static_cast<unsigned char>(name[0])) ||
        !std::isdigit(static_cast<unsigned char>(name[1])) || name[2] != ' ')
        return false;
    // For "01 Beginner - Basics, 4_4 Time" the dash is found at 11, so the level is the 8
    // characters from position 3 and the rest is "Basics, 4_4 Time".
    const auto dash = name.find(" - ", 3);
    if (dash == std::string::npos)
        return false;
    const std::string level = name.substr(3, dash - 3);
    if (level != "Beginner" && level != "Elementary" && level != "Intermediate")
        return false;
    const std::string rest = name.substr(dash + 3);
    const auto comma = rest.find(", ");
    // There must be text on both sides of the comma, and since exactly one comma is allowed, a
    // topic cannot contain one itself.
    return comma != std::string::npos && comma > 0 && comma + 2 < rest.size() &&
           std::count(rest.begin(), rest.end(), ',') == 1;
}

TEST(ShippedLessons, TheDefaultLessonIsThereAndNamesFollowItsPattern) {
    EXPECT_TRUE(fs::exists(fs::path(MAVON_LESSONS_DIR) / "01 Beginner - Basics, 4_4 Time.mav"));
    std::set<std::string> numbers;
    for (const auto& lesson : AllLessons()) {
        EXPECT_TRUE(FollowsThePattern(lesson.name)) << lesson.name;
        // insert reports false for a number already in the set. The numbers also form the test
        // names above, so they have to stay unique.
        EXPECT_TRUE(numbers.insert(lesson.name.substr(0, 2)).second)
            << "number used twice: " << lesson.name;
    }
}

// ---------------------------------------------------------------------------------------------
// The build tool

class MakeLessonTest : public testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                (std::string("mavon-make-lesson-") +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted earlier run may have left. The directory carries the test's name,
        // so different tests do not disturb each other's files.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs the tool on `source`; gives its exit status and what it wrote to stderr.
    int Make(const std::string& source, std::string* errors) {
        // Removes the result of the previous call, so that an output file found afterwards was
        // written by this run.
        fs::remove(Output());
        {
            // The inner block closes the stream, and so flushes the file, before the tool opens
            // it. Binary mode keeps the line ends exactly as given.
            std::ofstream out(m_dir / "bad.lesson", std::ios::binary);
            out << source;
        }
        // The paths are quoted because they may contain spaces.
        const std::string command = std::string("\"") + MAVON_MAKE_LESSON + "\" \"" +
                                    (m_dir / "bad.lesson").string() + "\" \"" + Output().string() +
                                    "\" 2>\"" + (m_dir / "errors.txt").string() + "\"";
        // The meaning of a nonzero value depends on the platform, so callers compare it with 0 and
        // nothing else.
        const int status = std::system(command.c_str());
        std::ifstream in(m_dir / "errors.txt");
        errors->assign(std::istreambuf_iterator<char>(in), {});
        return status;
    }
    fs::path Output() const { return m_dir / "out.mav"; }

    fs::path m_dir;
};

constexpr const char* kHead = "title T\nstage\ntrack RH\ntime 4/4\n";

TEST_F(MakeLessonTest, RefusesAFaultySourceWithItsFileAndLine) {
    struct Case {
        std::string source;
        int line;
        const char* says;
    };
    // Durations carry over to the next note: "c4:4 d4 e4" is three quarters, 1440 of 1920 ticks,
    // hence 480 missing. Faults known only at the end of a track, such as a missing last bar line,
    // are reported at its "track" line. The huge numbers exceed 32 bits and must be refused, not
    // wrapped into a valid duration.
    const Case cases[] = {
        {std::string(kHead) + "| c4:4 d4 e4 |\n", 5, "measure too short by 480 ticks"},
        {std::string(kHead) + "| c4:1 |\n| c4:2 d4:2 e4:4 |\n", 6, "too long"},
        {std::string(kHead) + "| c4:4 h4 e4 f4 |\n", 5, "\"h4\""},
        {std::string(kHead) + "| c:4 d4 e4 f4 |\n", 5, "octave"},
        {std::string(kHead) + "| c4:3 |\n", 5, "duration must be"},
        {std::string(kHead) + "| 3{ c4:8 d4 } r:4 r:2 |\n", 5, "equal parts"},
        {std::string(kHead) + "| [c4 e4 g4:1 |\n", 5, "chord not closed"},
        {std::string(kHead) + "| c4:1 |\ntime 3/5\n", 6, "unusable time signature"},
        {std::string(kHead) + "| c4:2 time 3/4\n", 5, "\"t"},
        {std::string(kHead) + "| c4:2\ntime 3/4\nc4:2 |\n", 6, "inside a measure"},
        {std::string(kHead) + "| c4:2\nsection S\nc4:2 |\n", 6, "must stand on a bar line"},
        {std::string(kHead) + "key H major\n| c4:1 |\n", 5, "unknown key"},
        {std::string(kHead) + "| c4:1 |\ntrack LH\n| c3:1 | c3:1 |\n", 6, "do not end together"},
        {std::string(kHead) + "| c4:1-1 |\n", 3, "no \"fingers\" track"},
        {std::string(kHead) + "| c4:1\n", 3, "does not end on a bar line"},
        {"title T\nstage\ntrack RH\n| c4:1 |\n", 3, "time signature at its start"},
        {"stage\ntrack RH\ntime 4/4\n| c4:1 |\n", 1, "no title"},
        {"title T\ntrack RH\n", 2, "before the first stage"},
        {std::string(kHead) + "tempo 0\n", 5, "tempo must be"},
        {"title T\nstage\ntrack A\ntime 4/4\n| c4:1 |\ntrack B\ntime 3/4\n| c4:2. |\n", 7,
         "different time signature"},
        {std::string(kHead) + "section " + std::string(127, 'x') + "\n", 5, "longer than 126"},
        {"text " + std::string(100, 'x') + "\ntext " + std::string(30, 'y') + "\n" + kHead, 2,
         "longer than 126"},
        {std::string(kHead) + "| r:9999999999 |\n", 5, "duration must be"},
        {std::string(kHead) + "| c4:99999999999 |\n", 5, "duration must be"},
        {std::string(kHead) + "| c4:2+99999999999 |\n", 5, "duration must be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::string errors;
        EXPECT_NE(Make(c.source, &errors), 0);
        EXPECT_NE(errors.find("bad.lesson:" + std::to_string(c.line) + ": "), std::string::npos)
            << errors;
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(Output()));
    }
}

// One small source through the tool and back through the reader: ties, dots, tuplets, chords,
// repeated keys, fingerings, and the conductor events of two tracks merged into track 0.
TEST_F(MakeLessonTest, WritesWhatTheSourceSays) {
    const std::string source = "; a comment\n"
                               "title Tune\n"
                               "subtitle Sub ; and more\n"
                               "copyright Written for Mavon; a tune by someone\n"
                               "stage ; a comment\n"
                               "track RH {/Tuplet 3}\n"
                               "fingers F {/FingeringRH}\n"
                               "time 4/4\n"
                               "key Bb major\n"
                               "tempo 120\n"
                               "section A\n"
                               "| c4:2.+8-1 c4:8 | 3{ d4:8-2 eb4 f#4 } [c4 e4 g4]:4-135 r:2 |\n"
                               "r:2. |\n"
                               "track LH\n"
                               "time 4/4\n"
                               "| r:1 | r:1 |\n"
                               "time 3/4\n"
                               "section B\n"
                               "| c3:2. |\n"
                               "stage\n"
                               "track S2 {/NewStage}\n"
                               "| | c5:2. |\n";
    std::string errors;
    ASSERT_EQ(Make(source, &errors), 0) << errors;

    testing_support::RecordingMessageHook hook;
    TrackList list{};
    TrackListInit(&list);
    ASSERT_EQ(ReadMidiFile(Output().c_str(), &list, 0), 1);
    EXPECT_TRUE(hook.Messages().empty());
    EXPECT_STREQ(list.Title, "Tune");
    EXPECT_STREQ(list.SubTitle, "Sub ; and more");
    EXPECT_STREQ(list.Copyright, "Written for Mavon; a tune by someone");

    struct Note {
        std::uint32_t time;
        int pitch;
        int duration;
        bool operator==(const Note&) const = default;
    };
    // Gives the note-ons of a track in list order, or an empty vector if the track does not exist,
    // so a missing track shows up as a failed comparison.
    auto notes = [&](std::uint32_t number) {
        std::vector<Note> found;
        TrackHeader* track = TrackListFind(&list, number);
        for (std::uint32_t i = 0; track && i < track->count; ++i)
            if (EventIsNoteOn(&track->events[i]))
                found.push_back({EventGetTime(&track->events[i]), track->events[i].bytes[1],
                                 track->events[i].duration});
        return found;
    };
    // The dotted half tied to an eighth is one note of 1440 + 240 = 1680 ticks, and the same key
    // struck again stays separate. Three triplet eighths share 480 ticks, 160 each. The chord
    // follows at 1920 + 480 = 2400.
    EXPECT_EQ(notes(1), (std::vector<Note>{{0, 60, 1680},
                                           {1680, 60, 240},
                                           {1920, 62, 160},
                                           {2080, 63, 160},
                                           {2240, 66, 160},
                                           {2400, 60, 480},
                                           {2400, 64, 480},
                                           {2400, 67, 480}}));
    // The fingers track takes number 2, so LH is track 3. Its two whole rests put the note at 2 *
    // 1920 = 3840.
    EXPECT_EQ(notes(3), (std::vector<Note>{{3840, 48, 1440}}));
    EXPECT_EQ(notes(4), (std::vector<Note>{{5280, 72, 1440}})); // the second stage follows
    EXPECT_STREQ(TrackListFind(&list, 2)->TrackName, "F {/FingeringRH}");
    std::vector<std::pair<std::uint32_t, std::string>> fingerings;
    TrackHeader* f = TrackListFind(&list, 2);
    for (std::uint32_t i = 0; i < f->count; ++i)
        fingerings.emplace_back(EventGetTime(&f->events[i]), f->events[i].text);
    // A chord's fingers form one event, "135", at the chord's time, and not one event for each
    // note.
    EXPECT_EQ(fingerings, (decltype(fingerings){{0, "1"}, {1920, "2"}, {2400, "135"}}));

    ASSERT_EQ(BuildMetreMap(&list), 1);
    ASSERT_EQ(IndexSections(&list), 2);
    int ticksPerMeasure = 0;
    // Two measures of 4/4 and one of 3/4 lie before measure 3. The 3/4 stays in force there, as
    // the second stage states no metre of its own.
    EXPECT_EQ(MeasureToTicks(&list, 3, &ticksPerMeasure), 3840 + 1440);
    EXPECT_EQ(ticksPerMeasure, 1440);
    int mode = -1;
    // Two flats are counted as -2, and mode 0 is major.
    EXPECT_EQ(KeySignatureAtMeasure(&list, 0, &mode), -2);
    EXPECT_EQ(mode, 0);
    TrackEvent tempo{};
    ASSERT_EQ(TempoAtTime(&list, 0, &tempo), 1);
    // Microseconds per quarter: 60000000 / 120.
    EXPECT_EQ(tempo.value, 500000u);
    EXPECT_EQ(TrackListFind(&list, TempoTrack)->count, 1u);
    TrackListFree(&list);
}

// A tempo reads back as written: shown to a tenth, 76 must not come back as 75.9.
TEST_F(MakeLessonTest, ATempoReadsBackAsWritten) {
    for (const int bpm : {20, 70, 76, 97, 120, 133, 299, 300}) {
        SCOPED_TRACE(bpm);
        std::string errors;
        ASSERT_EQ(
            Make(std::string(kHead) + "tempo " + std::to_string(bpm) + "\n| c4:1 |\n", &errors), 0)
            << errors;
        TrackList list{};
        TrackListInit(&list);
        ASSERT_EQ(ReadMidiFile(Output().c_str(), &list, 0), 1);
        TrackEvent tempo{};
        ASSERT_EQ(TempoAtTime(&list, 0, &tempo), 1);
        ASSERT_GT(tempo.value, 0u);
        // Tenths of a beat per minute, rounded down. For 76 the exact value is 789473.68
        // microseconds: stored as 789473 it reads back as 760 tenths, but rounded up to 789474 it
        // would give 759. The check above keeps the divisor from being zero.
        const std::int64_t tenths = std::int64_t{600000000} / tempo.value;
        EXPECT_EQ(tenths, std::int64_t{bpm} * 10);
        TrackListFree(&list);
    }
}

} // namespace
