#pragma once
// The host driver as the monitor sees it: a device opened by path, one vendor request at a time,
// then closed again. Platform drivers implement it; the reader and the poll know nothing else of
// the device.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "korvo_board.h"
#include "wait_source.h"

namespace wiremon {

// One USB vendor request for the controller. On the wire it is the 10-byte little-endian record
// produced by EncodeRecord: request, padding, value, index, length, direction, data.
struct VendorRequestRecord {
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  std::uint16_t length = 0;  // data bytes to transfer
  std::uint8_t direction = 0;
  std::uint8_t data = 0;  // the byte sent by a host-to-controller request
};

inline constexpr std::uint8_t kDirectionToHost = 1;  // data flows from the controller to the host
inline constexpr std::uint8_t kDirectionToController = 0;
inline constexpr std::size_t kEncodedRecordSize = 10;

// The record in its wire layout; the padding byte (offset 1) is 0.
std::array<std::uint8_t, kEncodedRecordSize> EncodeRecord(const VendorRequestRecord& record);

// The driver writes the byte read into the first element; the second is unused.
using OutputBuffer = std::array<std::uint8_t, 2>;

// How long a request may take before the driver gives up on it. A healthy board answers a memory
// read in about a millisecond; a board that stops answering holds the window no longer than this.
inline constexpr unsigned kRequestTimeoutMs = 100;

// An attached board as the driver finds it.
struct AttachedBoard {
  std::optional<korvo::UsbId> id;  // nothing where the driver cannot tell (the legacy device)
  // Where it is as the user sees it and as Open takes it: "BUS:ADDRESS" as lsusb prints them, or
  // on Windows the device path.
  std::string place;
  bool accessible = true;  // this user may open it
  bool operator==(const AttachedBoard&) const = default;
};

enum class OpenResult {
  kOpened,
  kAbsent,   // no such device
  kRefused,  // the system refused this user access
  kBusy,     // another program holds it for writing
};

enum class RequestResult {
  kDone,      // the driver reports the request done
  kFailed,    // refused, or failed without waiting for the timeout
  kTimedOut,  // no answer within kRequestTimeoutMs; the request was cancelled and has ended
};

class HostDriver {
 public:
  virtual ~HostDriver() = default;

  // Opens the device at `path` for reading; unless kOpened, nothing is open. At most one device
  // is open at a time.
  virtual OpenResult Open(const std::string& path) = 0;

  // The board that the last Open or OpenForWriting that succeeded opened, as ListBoards names
  // it; nothing where the driver cannot tell more than the path it was given.
  virtual std::optional<AttachedBoard> OpenedBoard() const { return std::nullopt; }

  // Opens the device at `path` for a program that writes to it: while it stays open, another
  // program's OpenForWriting of it is kBusy; reads by others may go on where the platform allows.
  virtual OpenResult OpenForWriting(const std::string& path) { return Open(path); }

  // The attached devices, in the order in which Open counts them; those with a USB ID of their
  // own only where `wanted` (vendor, product) says so. Nothing where the driver cannot list.
  virtual std::vector<AttachedBoard> ListBoards(
      const std::function<bool(korvo::UsbId)>& /*wanted*/) {
    return {};
  }

  // Closes the device that Open opened, cancelling a started request; does nothing when none is
  // open.
  virtual void Close() = 0;

  // Sends `record` to the open device and waits for it to end: StartRequest, then the driver's
  // events (WaitForEvents) until RequestEnded tells the result. kDone when the driver reports the
  // request done (a driver that learns how many bytes moved also demands all `record.length`).
  // Bytes of `output` that the driver did not deliver keep their previous content; when this
  // returns, the driver no longer touches `output`.
  [[nodiscard]] RequestResult Request(const VendorRequestRecord& record, OutputBuffer& output);

  // The most data bytes that one MemoryRequest moves.
  virtual std::size_t MaxMemoryPiece() const { return 1; }

  // Sends `record` with its length set to data.size() (1 to MaxMemoryPiece()) and moves those
  // bytes: to the controller from `data` when record.direction is kDirectionToController, else
  // from the controller into `data`. kDone only when every byte moved. StartMemoryRequest, then
  // the driver's events until MemoryRequestEnded tells the result.
  [[nodiscard]] RequestResult MemoryRequest(VendorRequestRecord record,
                                            std::span<std::uint8_t> data);

  // Starts MemoryRequest's request and returns without waiting; until MemoryRequestEnded has told
  // its result, or CancelRequest has cancelled it, `data` must stay in place. One request at a
  // time, started requests and memory requests alike. By default one StartRequest of one byte: a
  // write carries its byte in the record's data field, a read takes the first output byte.
  virtual void StartMemoryRequest(VendorRequestRecord record, std::span<std::uint8_t> data);
  // The started memory request's result once it has ended, with the bytes read then in `data`;
  // nothing while it runs. By default RequestEnded's, for a request that StartMemoryRequest
  // started.
  [[nodiscard]] virtual std::optional<RequestResult> MemoryRequestEnded();

  // Called before each tick's reads. A driver that is told of devices arriving and leaving takes
  // in here, without waiting, what happened since the last tick; others need not do anything.
  virtual void BeginTick() {}

  // Starts `record` on the open device and returns without waiting. RequestEnded then tells,
  // without waiting, once the request has ended (the driver ends it at kRequestTimeoutMs itself);
  // until then `output` must stay in place. One request at a time.
  virtual void StartRequest(const VendorRequestRecord& record, OutputBuffer& output) = 0;
  // The started request's result once it has ended (then the driver no longer touches `output`);
  // nothing while it runs, or when none was started.
  [[nodiscard]] virtual std::optional<RequestResult> RequestEnded() = 0;
  // Cancels the started request and returns once the driver has let go of `output`.
  virtual void CancelRequest() = 0;

  // What a caller waits on to learn that the driver has something to take in: a started request
  // has ended, or, while KnowsNoDevice, a device may have arrived. The same while a device stays
  // open; nothing for a driver whose requests end within StartRequest and that learns of no
  // arrival.
  virtual std::optional<WaitSource> Events() const { return std::nullopt; }
  // Takes in, without waiting, what made Events ready: ended requests, arrivals and departures.
  virtual void HandleEvents() {}
  // Waits for Events until `deadline` at the latest, then takes them in; without Events, only
  // takes them in.
  void WaitForEvents(std::chrono::steady_clock::time_point deadline);
  // True when the driver knows that no device is attached, and then makes Events ready once one
  // may have arrived, or is told so by DevicesChanged.
  virtual bool KnowsNoDevice() const { return false; }
  // For a driver that learns of arrivals from its caller: a front end that learns of the system's
  // device changes calls this as it starts to learn of them and at each change. Until the first
  // call, such a driver never KnowsNoDevice; after it, a failed Open makes it know no device
  // until the next call.
  virtual void DevicesChanged() {}

 private:
  // Waits on the driver's events until `ended` tells a result.
  RequestResult WaitForEnd(const std::function<std::optional<RequestResult>()>& ended);

  // The default memory request's one byte: the output it is read into and where it goes then;
  // or its result when it failed without a request.
  OutputBuffer byte_output_{};
  std::span<std::uint8_t> byte_target_;
  std::optional<RequestResult> refused_;
};

// A driver whose requests end within StartRequest: it answers each in Answer.
class ImmediateDriver : public HostDriver {
 public:
  void StartRequest(const VendorRequestRecord& record, OutputBuffer& output) final {
    ended_ = Answer(record, output);
  }
  [[nodiscard]] std::optional<RequestResult> RequestEnded() final {
    return std::exchange(ended_, std::nullopt);
  }
  void CancelRequest() final { ended_.reset(); }

 protected:
  // For a StartMemoryRequest of its own that answers at once: its result, for RequestEnded.
  void EndAtOnce(RequestResult result) { ended_ = result; }
  // Sends `record` to the open device, as Request does, and returns its result.
  [[nodiscard]] virtual RequestResult Answer(const VendorRequestRecord& record,
                                             OutputBuffer& output) = 0;

 private:
  std::optional<RequestResult> ended_;
};

}  // namespace wiremon
