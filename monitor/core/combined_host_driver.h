#pragma once
// Two host drivers behind one: on Windows the legacy device's driver first, and libusb for the
// boards bound to a USB driver of today. A device path (beginning with two backslashes) is
// opened through the first, and through the second where the first finds no such device; every
// other path through the second alone. Requests go to the driver that opened last.

#include <string>
#include <vector>

#include "host_driver.h"

namespace wiremon {

class CombinedHostDriver final : public HostDriver {
 public:
  // Both drivers are borrowed and must outlive this one.
  CombinedHostDriver(HostDriver& first, HostDriver& second)
      : first_(first), second_(second), current_(&first) {}

  OpenResult Open(const std::string& path) override;
  OpenResult OpenForWriting(const std::string& path) override;
  std::optional<AttachedBoard> OpenedBoard() const override { return current_->OpenedBoard(); }
  // The first driver's boards, then the second's.
  std::vector<AttachedBoard> ListBoards(const std::function<bool(korvo::UsbId)>& wanted) override;
  void Close() override { current_->Close(); }

  std::size_t MaxMemoryPiece() const override { return current_->MaxMemoryPiece(); }
  void StartMemoryRequest(VendorRequestRecord record, std::span<std::uint8_t> data) override {
    current_->StartMemoryRequest(record, data);
  }
  [[nodiscard]] std::optional<RequestResult> MemoryRequestEnded() override {
    return current_->MemoryRequestEnded();
  }
  void BeginTick() override;
  void StartRequest(const VendorRequestRecord& record, OutputBuffer& output) override {
    current_->StartRequest(record, output);
  }
  [[nodiscard]] std::optional<RequestResult> RequestEnded() override {
    return current_->RequestEnded();
  }
  void CancelRequest() override { current_->CancelRequest(); }
  // Those of the driver that opened last.
  std::optional<WaitSource> Events() const override { return current_->Events(); }
  void HandleEvents() override { current_->HandleEvents(); }
  // Both drivers that the last open tried know no device.
  bool KnowsNoDevice() const override;
  void DevicesChanged() override;

 private:
  OpenResult OpenThrough(const std::string& path,
                         OpenResult (HostDriver::*open)(const std::string&));

  HostDriver& first_;
  HostDriver& second_;
  HostDriver* current_;
  bool tried_first_ = false;  // by the last open
};

}  // namespace wiremon
