// A first start on a JACK server (the tests' dummy server) with a keyboard and a synthesiser
// client beside the program: MavonSeq's device dialog, the default lesson in note mode, a
// passage counted in, played on the keyboard, recorded and scored in phrase mode, the metronome
// heard on the synthesiser, and a second start that reopens the lesson where it was.

#include "ProgramRun.h"

#include "support/JackTestClient.h"
#include "training/ChordVw.h"
#include "training/CommandIds.h"
#include "training/PhraseVw.h"

#include <algorithm>

namespace e2e {
namespace {

using testing_support::JackTestClient;

bool IsNoteOn(std::uint32_t message) {
    return (message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0;
}

TEST_F(ProgramRun, FirstStartOnJackChoosesTheDevicesAndTrainsAPassage) {
    JackTestClient keyboard("e2e-keys", JackTestClient::Role::Keyboard);
    JackTestClient synthesiser("e2e-synth", JackTestClient::Role::Synthesiser);
    ASSERT_TRUE(keyboard.Ok() && synthesiser.Ok()) << "no JACK server (run through ctest)";
    fs::remove(SeqIniPath());
    DeviceDialogUser user({keyboard.PortName()}, {synthesiser.PortName()});

    ASSERT_TRUE(Start());
    EXPECT_EQ(user.Runs(), 1);
    EXPECT_NE(std::find(user.InputsShown().begin(), user.InputsShown().end(), keyboard.PortName()),
              user.InputsShown().end());
    EXPECT_NE(std::find(user.OutputsShown().begin(), user.OutputsShown().end(),
                        synthesiser.PortName()),
              user.OutputsShown().end());
    EXPECT_TRUE(fs::exists(SeqIniPath()));
    EXPECT_EQ(Frame().GetMidiStatus(), 2) << AllMessages();
    CMavDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(fs::path(doc->GetPathName()), Lesson(kDefaultLessonName));
    EXPECT_EQ(doc->GetLessonState().mode, GAMEMODE_NOTE);
    EXPECT_NE(ViewOf<CChordVw>(doc), nullptr);

    // Before any game has started, what the keyboard plays is heard on the synthesiser.
    synthesiser.Forget();
    for (int key = 60; key < 80; ++key) {
        keyboard.Play(0x500090 | (key << 8));
        keyboard.Play(0x000080 | (key << 8));
    }
    ASSERT_TRUE(keyboard.Settle());
    long heard = 0;
    EXPECT_TRUE(RunUntil([&] {
        const auto received = synthesiser.Received();
        heard = std::count_if(received.begin(), received.end(), IsNoteOn);
        return heard >= 20;
    })) << heard << " of 20 notes heard";

    // The note game: the keyboard plays the targets shown, two right away, one after a wrong
    // note, one after the pass time (late), one more right away.
    CChordVw* notes = ViewOf<CChordVw>(doc);
    ASSERT_NE(notes, nullptr);
    const NoteGame& game = notes->Game();
    Frame().SendCommand(ID_GAME_STARTSTOP);
    ASSERT_TRUE(RunUntil([&] { return game.State() == NOTESTATE_WAITING; }));
    const int shields = game.Shields();
    enum class Play { Right, AfterAWrongNote, Late };
    for (Play play : {Play::Right, Play::Right, Play::AfterAWrongNote, Play::Late, Play::Right}) {
        SCOPED_TRACE(static_cast<int>(play));
        ASSERT_TRUE(RunUntil([&] { return game.State() == NOTESTATE_WAITING; }));
        std::vector<int> keys;
        for (int staff : {0, 1})
            for (int i = 0; i < game.Target(staff).m_noteCount; ++i)
                keys.push_back(game.Target(staff).m_notes[i].pitch);
        ASSERT_FALSE(keys.empty());
        if (play == Play::AfterAWrongNote) {
            const int wrong = keys.front() + 1 == keys.back() ? keys.front() - 1 : keys.front() + 1;
            keyboard.Play(0x500090 | (wrong << 8));
            keyboard.Play(0x000080 | (wrong << 8));
            ASSERT_TRUE(RunUntil([&] { return game.Shields() < shields; }));
        }
        if (play == Play::Late)
            RunFor(static_cast<int>(game.PassSteps()) * 40 + 400);
        for (int key : keys)
            keyboard.Play(0x500090 | (key << 8));
        ASSERT_TRUE(RunUntil([&] { return game.State() != NOTESTATE_WAITING; }));
        for (int key : keys)
            keyboard.Play(0x000080 | (key << 8));
    }
    ASSERT_TRUE(RunUntil([&] { return game.Passed() + game.Late() == 5; }));
    EXPECT_EQ(game.Passed(), 4);
    EXPECT_EQ(game.Late(), 1);
    EXPECT_EQ(game.Missed(), 0);
    EXPECT_EQ(game.Shields(), shields - 2);
    Shot("jack-note-mode.png");

    // Phrase mode: Start counts in, then records what the keyboard plays.
    Frame().SendCommand(ID_MODE_PHRASE);
    ASSERT_EQ(doc->GetLessonState().mode, GAMEMODE_PHRASE);
    synthesiser.Received();
    Frame().SendCommand(ID_GAME_STARTSTOP);
    ASSERT_TRUE(RunUntil([] { return (SeqGetState() & SEQ_RECORDING) != 0; }));
    // The count-in's clicks reach the synthesiser.
    EXPECT_TRUE(RunUntil([&] {
        const auto received = synthesiser.Received();
        return std::count_if(received.begin(), received.end(), IsNoteOn) >= 2;
    }));
    // The passage begins when the song position leaves the section's start. The first section
    // is C D E F | G(half) E(half) | F E D E | C(whole): the keyboard plays the first three
    // measures on the beat, with a wrong note (A for the second E) and a late one (the last E
    // half a beat behind).
    const std::uint32_t start = doc->RecordStartTick();
    const std::uint32_t quarter =
        static_cast<std::uint32_t>(doc->GetTrackList()->ticksPerQuarter);
    ASSERT_GT(quarter, 0u);
    ASSERT_TRUE(RunUntil([&] { return SeqGetTime() > start; }, 20000));
    struct Played {
        int key;
        std::uint32_t beat2; // in half beats from the section's start
        std::uint32_t halfBeats;
    };
    for (const Played& note : {Played{60, 0, 2}, Played{62, 2, 2}, Played{64, 4, 2},
                               Played{65, 6, 2}, Played{67, 8, 4}, Played{69, 12, 4},
                               Played{65, 16, 2}, Played{64, 18, 2}, Played{62, 20, 2},
                               Played{64, 23, 1}}) {
        const std::uint32_t on = start + note.beat2 * quarter / 2;
        const std::uint32_t off = on + note.halfBeats * quarter / 2 - quarter / 8;
        ASSERT_TRUE(RunUntil([&] { return SeqGetTime() >= on; }));
        keyboard.Play(0x500090 | (note.key << 8));
        ASSERT_TRUE(RunUntil([&] { return SeqGetTime() >= off; }));
        keyboard.Play(0x000080 | (note.key << 8));
    }
    ASSERT_TRUE(keyboard.Settle());
    RunFor(100);
    Frame().SendCommand(ID_GAME_STARTSTOP);
    ASSERT_TRUE(RunUntil([&] { return !m_messages.Texts().empty(); }));
    // "<n> out of <m> = <p>% correct": the eight notes played right, not the wrong or late one.
    int right = -1;
    int all = -1;
    const std::string& verdict = m_messages.Texts().back();
    const std::size_t at = verdict.find(" out of ");
    ASSERT_NE(at, std::string::npos) << verdict;
    right = std::atoi(verdict.c_str() + verdict.rfind(' ', at - 1) + 1);
    all = std::atoi(verdict.c_str() + at + 8);
    EXPECT_EQ(right, 8) << verdict;
    EXPECT_GT(all, right) << verdict;
    EXPECT_EQ(SeqGetState() & (SEQ_PLAYING | SEQ_RECORDING), 0);
    EXPECT_TRUE(doc->GetLessonState().resultsValid);
    Shot("jack-phrase-scored.png");

    const std::string section = doc->LessonSection();
    EXPECT_EQ(Exit(), 0);
    EXPECT_EQ(Profile(Settings(), section.c_str(), "LastMode"), "2");

    // The second start opens the same devices without asking and the lesson where it was.
    ASSERT_TRUE(Start());
    EXPECT_EQ(user.Runs(), 1);
    EXPECT_EQ(Frame().GetMidiStatus(), 2) << AllMessages();
    ASSERT_NE(ActiveDoc(), nullptr);
    EXPECT_EQ(fs::path(ActiveDoc()->GetPathName()), Lesson(kDefaultLessonName));
    EXPECT_TRUE(RunUntil([&] { return ActiveDoc()->GetLessonState().mode == GAMEMODE_PHRASE; }));
    EXPECT_EQ(Exit(), 0);
}

} // namespace
} // namespace e2e
