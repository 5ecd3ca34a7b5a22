// A virtual SDL stick driving the simulated instrument through the joystick control: hot-plug,
// axes, buttons, and the stop when the stick is pulled out while deflected.

#include <SDL.h>

#include <string>

#include "joystick/JoyForm.h"
#include "joystick/JoystickDevice.h"
#include "joystick/JoystickPort.h"
#include "motion/Move.h"
#include "realtime/RealTimeFixture.h"

using namespace tavrin;

namespace {

// Attaches a virtual stick with three axes and four buttons; detached when it goes.
class VirtualStick {
 public:
  explicit VirtualStick(const char* name, Uint16 product = 0x0a11) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 3;
    desc.nbuttons = 4;
    desc.vendor_id = 0x7a11;
    desc.product_id = product;
    desc.name = name;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    handle_ = SDL_JoystickOpen(index);
    EXPECT_NE(handle_, nullptr) << SDL_GetError();
    id_ = SDL_JoystickInstanceID(handle_);
  }
  ~VirtualStick() { Detach(); }
  void Axis(int axis, Sint16 value) { SDL_JoystickSetVirtualAxis(handle_, axis, value); }
  void Button(int button, bool down) { SDL_JoystickSetVirtualButton(handle_, button, down); }
  void Detach() {
    if (!handle_) return;
    SDL_JoystickClose(handle_);
    handle_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
  }

 private:
  SDL_Joystick* handle_ = nullptr;
  SDL_JoystickID id_ = -1;
};

class SdlJoystickTest : public test::RealTimeTest {
 protected:
  void SetUp() override {
    RealTimeTest::SetUp();
    StartSimulation();
    Ini().JoyStickPresent = true;
    for (short m : {kX, kY, kZ}) {
      Tables().MotorTable[m].MotorJoystickScale = 1.0f;
      Tables().MotorTable[m].MotorJoystickPower = 1.0f;
      Tables().MotorTable[m].MotorVelocity = 50.0;
      Place(m, 50);
    }
    JoystickControlsDefault().Mode = {JoyModeKind::XYStage, 0};
    JoyFormInitJoyStick();
    ASSERT_FALSE(tavrin::Run().ErrorFlag);
  }
  void TearDown() override { Joystick().Reset(); }

  // One poll of the control and one position-timer tick, as the running program has them.
  static void Tick(int polls = 1) {
    for (int i = 0; i < polls; ++i) {
      Joystick().PollNow();
      EXPECT_TRUE(RealTimeGetAllPositions());
    }
  }
};

TEST_F(SdlJoystickTest, AStickPluggedInLaterDrivesTheStage) {
  EXPECT_TRUE(Joystick().Enabled());
  EXPECT_TRUE(Joystick().Polling());
  EXPECT_EQ(Joystick().PollingPeriod(), 55);
  EXPECT_TRUE(Logged("No joystick connected: waiting for one to be plugged in"));

  VirtualStick stick("Bench stick", 0x0b0b);
  Tick();  // plugged in: opened, and this first event is the centre
  EXPECT_TRUE(Logged("Joystick Product Number and Name: \r\n 2827, Bench stick")) << LogText();
  EXPECT_EQ(Joystick().ProductName(), "Bench stick");
  EXPECT_EQ(Position(kX), 50.0f);

  stick.Axis(0, 16000);   // right
  stick.Axis(1, -16000);  // pushed away
  Tick(20);
  EXPECT_GT(Position(kX), 50.1f);
  EXPECT_GT(Position(kY), 50.1f);
  EXPECT_EQ(JoystickControlsDefault().Readouts["LabelX"], " 14000");

  // Held still, it keeps moving at a steady pace; centred, it stops.
  const float before = Position(kX);
  Tick(10);
  EXPECT_NEAR(Position(kX) - before, 10 * 0.014f, 0.02f);
  stick.Axis(0, 0);
  stick.Axis(1, 0);
  Tick(3);
  const float still = Position(kX);
  Tick(5);
  EXPECT_EQ(Position(kX), still);

  stick.Button(3, true);  // button 4: "Slow"
  Tick();
  stick.Button(3, false);
  Tick();
  EXPECT_EQ(JoystickControlsDefault().Speed, 1);
}

TEST_F(SdlJoystickTest, PullingOutADeflectedStickStopsTheMotorsItDrove) {
  Ini().JoyStickType = 1;
  VirtualStick stick("Field stick");
  Tick();
  stick.Axis(0, -12000);
  stick.Axis(1, 30000);
  Tick();
  EXPECT_FLOAT_EQ(RealTimeGetVelocity(kX), -50.0f);  // clamped to the motor's velocity
  EXPECT_FLOAT_EQ(RealTimeGetVelocity(kY), -50.0f);

  stick.Detach();
  Tick();
  EXPECT_TRUE(Logged("Joystick disconnected: Field stick"));
  EXPECT_EQ(RealTimeGetVelocity(kX), 0.0f);
  EXPECT_EQ(RealTimeGetVelocity(kY), 0.0f);
  const float x = Position(kX);
  Tick(3);
  EXPECT_EQ(Position(kX), x);
  EXPECT_TRUE(JoyFormGetStatus());
  EXPECT_FALSE(Joy().JoyMotionStarted);
}

TEST_F(SdlJoystickTest, WithSeveralSticksTheFirstIsUsedAndTheOthersNamed) {
  VirtualStick first("First stick");
  VirtualStick second("Second stick");
  Tick();
  EXPECT_EQ(Joystick().ProductName(), "First stick");
  EXPECT_TRUE(Logged("Joystick not used (another one is in use): Second stick")) << LogText();

  first.Detach();
  Tick();
  EXPECT_EQ(Joystick().ProductName(), "Second stick");

  // Disabled: no polling, so the stick moves nothing.
  JoyFormDisableClick(true);
  EXPECT_FALSE(Joystick().Polling());
  second.Axis(0, 30000);
  Tick(5);
  EXPECT_EQ(Position(kX), 50.0f);
}

}  // namespace
