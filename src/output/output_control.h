#pragma once
// What the registry needs of the output while it changes the current device: whether it runs,
// and stopping and starting it. The timer service provides it.
namespace output {

class OutputControl {
 public:
  virtual bool OutputRunning() const = 0;
  virtual void StopOutput() = 0;
  virtual void StartOutput() = 0;

 protected:
  ~OutputControl() = default;
};

}  // namespace output
