// Closing a lesson and ending the program while the lesson plays and while it records: the
// sequencer stops before the tracks and buffers it reads go (the sanitizer build checks).

#include "ProgramRun.h"

#include "training/CommandIds.h"

namespace e2e {
namespace {

enum class Busy { Playing, Recording };
enum class Way { FileClose, CloseBox, ExitCommand, MainWindowClose };

struct BusyCase {
    Busy busy;
    Way way;
};

class BusyCloseTest : public ProgramRun, public testing::WithParamInterface<BusyCase> {};

TEST_P(BusyCloseTest, StopsTheSequencerAndEndsCleanly) {
    ChooseLoopbackDevices();
    // A student who passed the first stage may listen to its target.
    PutSettings("[" + Lesson(kDefaultLessonName) + "]\nLastMode=2\nPhHighestStagePassed=1\n");
    ASSERT_TRUE(Start());
    CMavDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetLessonState().mode, GAMEMODE_PHRASE);
    if (GetParam().busy == Busy::Playing) {
        Frame().SendCommand(ID_GAME_LISTEN);
        ASSERT_TRUE(RunUntil([] { return (SeqGetState() & SEQ_PLAYING) != 0; }));
    } else {
        Frame().SendCommand(ID_GAME_STARTSTOP);
        ASSERT_TRUE(RunUntil([] { return (SeqGetState() & SEQ_RECORDING) != 0; }));
    }
    RunFor(300); // a count-in beat or a few played notes

    switch (GetParam().way) {
    case Way::FileClose:
        Frame().SendCommand(ID_FILE_CLOSE);
        break;
    case Way::CloseBox:
        Frame().MDIGetActive()->SendMessage(fw::WM_CLOSE);
        break;
    case Way::ExitCommand:
        Frame().SendCommand(ID_APP_EXIT);
        break;
    case Way::MainWindowClose:
        Frame().SendMessage(fw::WM_CLOSE);
        break;
    }
    ProcessEvents();
    EXPECT_EQ(SeqGetState() & (SEQ_PLAYING | SEQ_RECORDING), 0);
    RunFor(100); // the timer thread would touch freed tracks now
    EXPECT_EQ(Exit(), 0);
    EXPECT_FALSE(Told("Error")) << AllMessages();
}

const BusyCase kBusyCases[] = {
    {Busy::Playing, Way::FileClose},       {Busy::Playing, Way::CloseBox},
    {Busy::Playing, Way::ExitCommand},     {Busy::Recording, Way::FileClose},
    {Busy::Recording, Way::CloseBox},      {Busy::Recording, Way::ExitCommand},
    {Busy::Recording, Way::MainWindowClose},
};

std::string BusyCaseName(const testing::TestParamInfo<BusyCase>& info) {
    static const char* const busy[] = {"Playing", "Recording"};
    static const char* const way[] = {"FileClose", "CloseBox", "ExitCommand", "MainWindow"};
    return std::string(busy[static_cast<int>(info.param.busy)]) +
           way[static_cast<int>(info.param.way)];
}

INSTANTIATE_TEST_SUITE_P(Each, BusyCloseTest, testing::ValuesIn(kBusyCases), BusyCaseName);

} // namespace
} // namespace e2e
