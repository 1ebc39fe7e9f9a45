#pragma once
// A fresh Program on a fresh PC with its units started and the output framework initialised,
// as the disk has them before its first song.
#include <gtest/gtest.h>

#include <memory>

#include "front/program.h"
#include "support/test_support.h"

namespace testing_support {

struct ProgramRig {
  explicit ProgramRig(machine::MachineSettings settings = {}) : t(settings) {
    program->StartUnits();
    timer().InitOutput();
    timer().SetDebugOverlay(false);
  }

  output::TimerService& timer() { return program->timer_service(); }
  output::DeviceRegistry& registry() { return program->device_registry(); }
  platform::Platform& platform() { return *t.platform; }
  machine::Machine& pc() { return *t.pc; }

  void Select(const char* name) {
    output::OutputDevice* device = registry().FindDevice(name);
    ASSERT_NE(device, nullptr) << name;
    registry().SelectDevice(device);
  }

  TestPc t;
  std::unique_ptr<front::Program> program = std::make_unique<front::Program>(*t.platform);
};

}  // namespace testing_support
