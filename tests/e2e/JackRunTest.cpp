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
    for (int key : {60, 62, 64, 61, 67}) {
        keyboard.Play(0x500090 | (key << 8));
        RunFor(150);
        keyboard.Play(0x000080 | (key << 8));
        RunFor(150);
    }
    ASSERT_TRUE(keyboard.Settle());
    RunFor(100);
    Frame().SendCommand(ID_GAME_STARTSTOP);
    ASSERT_TRUE(RunUntil([&] { return !m_messages.Texts().empty(); }));
    EXPECT_NE(m_messages.Texts().back().find("correct"), std::string::npos)
        << m_messages.Texts().back();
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
