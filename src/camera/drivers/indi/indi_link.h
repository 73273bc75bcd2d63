// A connection to an INDI server through the INDI client library, as the
// program's one thread sees it.
//
// The library receives the server's traffic on a thread of its own.  What it
// reports is copied there into plain records and queued; the program's thread
// takes them off the queue (Drain, called from the idle-driven camera polling)
// and keeps the last state of every property it has heard of.  No INDI object is
// shared between the threads: commands are sent from records built on the
// caller's side.
//
// Invariants:
// - Only the program's thread calls the member functions; the queue and the
//   "server lost" flag are the only state the library thread touches.
// - A blob is kept only when its length is within kLargestBlobBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillet {

// Large enough for a 16-bit frame of 16384 x 16384 pixels with its header.
constexpr std::size_t kLargestBlobBytes = std::size_t{16384} * 16384 * 2 + 1024 * 1024;

enum class IndiKind { kNumber, kSwitch, kText, kLight, kBlob };
enum class IndiState { kIdle, kOk, kBusy, kAlert };

struct IndiElement {
  std::string name;
  double value = 0.0;  // numbers
  double min = 0.0;
  double max = 0.0;
  bool on = false;   // switches
  std::string text;  // texts
};

struct IndiProperty {
  std::string device;
  std::string name;
  IndiKind kind = IndiKind::kNumber;
  IndiState state = IndiState::kIdle;
  std::vector<IndiElement> elements;  // in the order the driver defined them
  // How many times the server has sent the property: a change of this count
  // tells an answer to a request from a value that was there before it.
  uint64_t updates = 0;

  const IndiElement* Find(const char* element) const;
};

struct IndiBlob {
  std::string device;
  std::string property;
  std::string format;  // such as ".fits"
  std::vector<uint8_t> bytes;
};

// Device interface bits as drivers report them in DRIVER_INFO.DRIVER_INTERFACE.
constexpr uint32_t kIndiCcdInterface = 1u << 1;
constexpr uint32_t kIndiFilterInterface = 1u << 4;

// Whether the client library's own messages ("creating new connection...") reach
// standard error; they are kept off it unless asked for (quillet-cli --verbose).
void ShowIndiLibraryMessages(bool shown);

class IndiLink {
 public:
  IndiLink();
  ~IndiLink();
  IndiLink(const IndiLink&) = delete;
  IndiLink& operator=(const IndiLink&) = delete;

  // Connects to the server, giving up after `timeoutSeconds`; false when it
  // can't be reached.  Asks for every device's properties.
  bool Connect(const char* host, int port, unsigned timeoutSeconds);
  void Disconnect();

  // Applies what the library thread has queued.
  void Drain();
  // Waits up to `milliseconds` for something to be queued, then drains.
  void WaitAndDrain(uint32_t milliseconds);
  // True once the server has closed the connection (as of the last drain).
  bool ServerLost() const { return lost_; }

  const IndiProperty* Find(const std::string& device, const char* property) const;
  // Devices whose driver reports any of the interface bits in `mask`, in the
  // order they were first heard of.
  std::vector<std::string> Devices(uint32_t mask) const;
  std::size_t DevicesHeard() const { return deviceOrder_.size(); }
  // Takes the newest blob of the device's property that arrived since the last
  // take or drop.
  bool HasBlob(const std::string& device, const char* property) const;
  bool TakeBlob(const std::string& device, const char* property, IndiBlob* blob);
  void DropBlobs() { blobs_.clear(); }

  void SendNumbers(const std::string& device, const char* property,
                   std::initializer_list<std::pair<const char*, double>> values);
  // Turns one element of a switch on (the driver turns the others of a
  // one-of-many switch off).
  void SendSwitch(const std::string& device, const char* property, const char* element);
  // Asks the server to send the blobs of the device's property along with its
  // other traffic.
  void ReceiveBlobs(const std::string& device, const char* property);

 private:
  class Client;
  struct Queue;
  std::shared_ptr<Queue> queue_;
  std::unique_ptr<Client> client_;
  std::map<std::string, IndiProperty> properties_;  // by device and name
  std::vector<std::string> deviceOrder_;
  std::vector<IndiBlob> blobs_;
  bool lost_ = false;
};

}  // namespace quillet
