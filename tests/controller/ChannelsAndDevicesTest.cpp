// Digital channels (crystal changes, flip-busy inputs, Faraday cup, filament standby) and the
// PHA and counter-timer devices.

#include "BoardsFixture.h"
#include "controller/PhaCounter.h"

namespace tavrin::test {
namespace {

// The code on channels 12..16.
int CodeOnChannels(const SimBoard& board) {
  int code = 0;
  for (int bit = 0; bit < 5; ++bit)
    if (board.Output[static_cast<std::size_t>(12 + bit)]) code |= 1 << bit;
  return code;
}

TEST_F(BoardsTest, CrystalChangesPutTheCodeOutAndStrobeIt) {
  ASSERT_TRUE(Start());
  const std::vector<std::tuple<short, std::string, int>> cases = {
      {1, "TAP", 0}, {2, "lif ", 6}, {5, "PET", 17}};
  for (const auto& [spectrometer, crystal, code] : cases) {
    EXPECT_TRUE(BrevikChangeCrystal(spectrometer, crystal));
    ASSERT_FALSE(tavrin::Run().ErrorFlag);
    EXPECT_EQ(CodeOnChannels(boards->Board(0)), code) << crystal;
    EXPECT_FALSE(boards->Board(0).Output[11]);  // the strobe ends off...
    // ...after a pulse that started this spectrometer's flip.
    EXPECT_NE(boards->MCGetDigitalIO(Brevik().BoardHandle[0], spectrometer), 0) << crystal;
  }
  const int before = CodeOnChannels(boards->Board(0));
  EXPECT_FALSE(BrevikChangeCrystal(3, "MOB200"));
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{"BrevikChangeCrystal: Crystal MOB200 is "
                                                        "not valid for spectrometer  3"});
  EXPECT_EQ(ui.cupInAtMessage, std::vector<bool>{true});
  EXPECT_EQ(CodeOnChannels(boards->Board(0)), before);

  // No such spectrometer: the crystal lookup says so itself, and the cup goes in.
  ui.messages.clear();
  EXPECT_TRUE(BrevikFaraday(FaradayMode::Remove));
  EXPECT_FALSE(BrevikChangeCrystal(6, "PET"));
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(ui.MessageLines(),
            std::vector<std::string>{"MiscGetCrystalIndex: Invalid scaler number"});
  EXPECT_TRUE(boards->Board(0).Output[static_cast<std::size_t>(BrevikFaradayChannel())]);
  EXPECT_EQ(CodeOnChannels(boards->Board(0)), before);
}

TEST_F(BoardsTest, CrystalStatusWaitsTheFlipDelayOrWatchesTheBusyInput) {
  ASSERT_TRUE(Start());
  for (const auto& [delay, waited] : std::vector<std::pair<float, double>>{{0, 2.0}, {1.5, 1.5}}) {
    Tables().ScalerTable[1].ScalerCrystalFlipDelay = delay;
    const double before = clock->waited;
    EXPECT_TRUE(BrevikGetCrystalStatus(1)) << delay;
    EXPECT_DOUBLE_EQ(clock->waited - before, waited);
  }
  // -1: the flip-busy input answers at once; a spectrometer cannot move meanwhile.
  Tables().ScalerTable[1].ScalerCrystalFlipDelay = -1;
  EXPECT_TRUE(BrevikChangeCrystal(1, "PET"));
  const double before = clock->waited;
  EXPECT_FALSE(BrevikGetCrystalStatus(1));
  EXPECT_EQ(clock->waited, before);
  EXPECT_FALSE(BrevikMoveMotor(1, Position(1) + 100));
  EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{"BrevikMoveMotor: Cannot move "
                                                        "spectrometer  1 because a crystal flip "
                                                        "is in progress"});
  EXPECT_EQ(ui.cupInAtMessage, std::vector<bool>{true});
  EXPECT_FALSE(boards->Axis(1).Moving);
  clock->Advance(description.CrystalFlipSeconds);
  EXPECT_TRUE(BrevikGetCrystalStatus(1));
}

TEST_F(BoardsTest, FaradayAndStandbyOutputsFollowTheBoardType) {
  struct Case {
    int type;
    bool cupPresent;
    int faraday, standby;
  };
  for (const Case& c : std::vector<Case>{{8, true, 9, 9}, {1, true, 3, 2}, {1, false, 1, 2}}) {
    ResetProgramState();
    SetUp();
    description.Board[0].ControllerType = c.type;
    Ini().FaradayCupPresent = c.cupPresent;
    ASSERT_TRUE(Start());
    const SimBoard& board = boards->Board(0);
    EXPECT_TRUE(BrevikFaraday(FaradayMode::Insert));
    EXPECT_TRUE(board.Output[static_cast<std::size_t>(c.faraday)]) << c.type;
    EXPECT_TRUE(BrevikFaraday(FaradayMode::Remove));
    EXPECT_FALSE(board.Output[static_cast<std::size_t>(c.faraday)]) << c.type;
    EXPECT_TRUE(BrevikFilamentStandby(FilamentStandbyMode::On));
    EXPECT_TRUE(board.Output[static_cast<std::size_t>(c.standby)]) << c.type;
    // On a PCI-100 board standby and the Faraday cup share channel 9.
    EXPECT_EQ(board.Output[static_cast<std::size_t>(c.faraday)], c.type == 8);
    EXPECT_TRUE(BrevikFilamentStandby(FilamentStandbyMode::Off));
    EXPECT_FALSE(board.Output[static_cast<std::size_t>(c.standby)]) << c.type;
  }
  // The channel modes of start-up, PC-100 board.
  const auto& modes = boards->Board(0).ChannelMode;
  EXPECT_EQ(std::vector<int>(modes.begin() + 1, modes.end()),
            (std::vector<int>{10, 10, 10, 9, 9, 9, 9, 9, 9, 9, 2, 6, 6, 6, 6, 6}));
}

TEST_F(BoardsTest, CounterTimerBoardsOpenByTheirNamesAndChannelCount) {
  MakeBoards();
  std::array<std::string, MaxCounterTimerDevices + 1> names{"", "IOMapper0", "", "", "", ""};
  EXPECT_TRUE(TCOpenTimerCounter(names, 7));
  ASSERT_FALSE(tavrin::Run().ErrorFlag);
  ASSERT_EQ(counters->opened.size(), 1u);
  EXPECT_EQ(counters->opened[0].second, 2);  // (7 - 1) div 5 + 1
  EXPECT_EQ(counters->resets.size(), 1u);
  EXPECT_TRUE(TCCloseTimerCounter());
  EXPECT_EQ(counters->closed.size(), 1u);

  names = {"", "A", "", "B", "", ""};
  EXPECT_FALSE(TCOpenTimerCounter(names, 7));
  EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{"TCOpenTimerCounter: No device name was "
                                                        "specified for device board number 2"});

  names = {"", "A", "", "", "", ""};
  const std::vector<std::tuple<std::int32_t, int, std::string>> faults = {
      {0, 0, "Zero handle returned from DCC20AX_Open"},
      {-1, 0, "Invalid handle returned from DCC20AX_Open"},
      {-7, 0, "Error returned from DCC20AX_Open, (error number -7)."},
      {0, 3,
       "Error returned from DCC20AX_MasterReset (error code =  3). Counter-timer hardware may be "
       "missing or not properly installed."}};
  for (const auto& [open, reset, text] : faults) {
    ui.messages.clear();
    counters->openResult = reset == 0 ? std::optional<std::int32_t>(open) : std::nullopt;
    counters->resetResult = reset;
    EXPECT_FALSE(TCOpenTimerCounter(names, 3));
    EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{"TCOpenTimerCounter: " + text});
  }
}

TEST_F(BoardsTest, PhaDevicesTakeScalersOneToNineOnly) {
  Ini().PHAHardwarePresent = true;
  Ini().PHAGainBiasPresent = true;
  Ini().PHAHardwareNumberofBoards = 1;
  Ini().PHAHardwareNumberofChannels = 5;
  Tables().ScalerTable[2].ScalerBaselineFactor = 0.5f;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(BrevikSetPHAParameters(2, 1.5f, 7, 10, 1650, 0, 0));
  ASSERT_FALSE(tavrin::Run().ErrorFlag);
  ASSERT_EQ(pha->outputs.size(), 2u);  // baseline/window, then gain/bias
  EXPECT_EQ(pha->outputs[0].scaler, 2);
  EXPECT_EQ(pha->outputs[0].factor1, 0.5f);
  EXPECT_EQ(pha->outputs[1].value2, 1650);

  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[] { (void)PHASetPHAHardware(10, 1, 1); },
       "PHASetPHAHardware: Scaler number is out of range"},
      {[this] {
         pha->outputResult = 4;
         EXPECT_FALSE(PHASetPHAGainBias(1, 1, 1));
       },
       "PHASetPHAGainBias: Error  4 returned from PHA device driver"},
      {[this] {
         pha->openResult = -1;
         EXPECT_FALSE(PHAInitHardware("IOMapper1"));
       },
       "PHAInitHardware: Invalid handle returned from PHA device driver"},
      {[this] {
         pha->openResult = -12;
         EXPECT_FALSE(PHAInitGainBias("IOMapper2"));
       },
       "PHAInitGainBias: Error returned from PHA device driver, (error number -12)."},
      {[this] {
         pha->closeResult = 0;
         EXPECT_FALSE(PHACloseGainBias());
       },
       "PHACloseGainBias: Error  0 trying to close PHA device driver"},
      {[] { (void)PHASetPHAGainBias(1, 1, 1); },
       "PHASetPHAGainBias: PHA handle is not initialized"},
  };
  for (const auto& [call, message] : cases) {
    ui.messages.clear();
    call();
    EXPECT_TRUE(tavrin::Run().ErrorFlag) << message;
    EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{message});
  }
}

}  // namespace
}  // namespace tavrin::test
