// The INDI server connection (see indi_link.h).
#include "camera/drivers/indi/indi_link.h"

#include <libindi/baseclient.h>
#include <libindi/basedevice.h>
#include <libindi/indiproperty.h>
#include <libindi/indipropertyblob.h>
#include <libindi/indipropertynumber.h>
#include <libindi/indipropertyswitch.h>
#include <libindi/indipropertytext.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

// The INDI client library keeps each device and its properties in a cycle of
// shared pointers that it never breaks, so every connection leaves them behind
// when it closes.  They are the library's own; the leak checker of sanitized
// builds is told to pass over them and nothing else.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __lsan_default_suppressions() { return "leak:libindiclient.so\n"; }
#endif
#endif

namespace quillet {

namespace {

// The map key joins device and property with a newline, so "ab" + "c" and "a" + "bc" give
// different keys as long as neither name holds a newline.
std::string Key(const std::string& device, const std::string& property) { return device + '\n' + property; }

// Any state other than OK, BUSY or ALERT, such as IPS_IDLE, becomes kIdle.
IndiState StateOf(IPState state) {
  switch (state) {
    case IPS_OK: return IndiState::kOk;
    case IPS_BUSY: return IndiState::kBusy;
    case IPS_ALERT: return IndiState::kAlert;
    default: return IndiState::kIdle;
  }
}

// A std::string can't be built from a null pointer, so a missing name or text from the library
// becomes "" instead.
const char* TextOrEmpty(const char* text) { return text ? text : ""; }

// A plain copy of the property's definition and values (a blob's data excepted).
IndiProperty CopyProperty(INDI::Property property) {
  IndiProperty out;
  out.device = TextOrEmpty(property.getDeviceName());
  out.name = TextOrEmpty(property.getName());
  out.state = StateOf(property.getState());
  // Each element becomes an IndiElement in field order name, value, min, max, on, text, and the
  // fields its kind doesn't use stay zero or empty; a blob element keeps only its name, since its
  // data travels separately as an IndiBlob.
  switch (property.getType()) {
    case INDI_NUMBER:
      out.kind = IndiKind::kNumber;
      for (const auto& element : INDI::PropertyNumber(property))
        out.elements.push_back({TextOrEmpty(element.getName()), element.getValue(), element.getMin(),
                                element.getMax(), false, {}});
      break;
    case INDI_SWITCH:
      out.kind = IndiKind::kSwitch;
      for (const auto& element : INDI::PropertySwitch(property))
        out.elements.push_back({TextOrEmpty(element.getName()), 0, 0, 0, element.getState() == ISS_ON, {}});
      break;
    case INDI_TEXT:
      out.kind = IndiKind::kText;
      for (const auto& element : INDI::PropertyText(property))
        out.elements.push_back({TextOrEmpty(element.getName()), 0, 0, 0, false, TextOrEmpty(element.getText())});
      break;
    case INDI_BLOB:
      out.kind = IndiKind::kBlob;
      for (const auto& element : INDI::PropertyBlob(property))
        out.elements.push_back({TextOrEmpty(element.getName()), 0, 0, 0, false, {}});
      break;
    default:
      // Lights and any other type keep no elements.
      out.kind = IndiKind::kLight;
      break;
  }
  return out;
}

}  // namespace

// This is a linear search by exact name. The pointer is into `elements`, so it is no longer valid
// once a later Drain replaces this property.
const IndiElement* IndiProperty::Find(const char* element) const {
  for (const IndiElement& candidate : elements)
    if (candidate.name == element) return &candidate;
  return nullptr;
}

// What the library thread hands over.
struct IndiLink::Queue {
  // Only the field that matches `kind` carries anything; a kLost event carries neither.
  struct Event {
    enum Kind { kProperty, kBlob, kLost } kind;
    IndiProperty property;
    IndiBlob blob;
  };
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<Event> events;

  // The lock is released before notifying, so the woken program thread doesn't block at once on a
  // mutex still held here; notify_one suffices because only the program thread waits.
  void Push(Event&& event) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(std::move(event));
    }
    arrived.notify_one();
  }
};

// Runs its notifications on the library's thread: they only copy and queue.
class IndiLink::Client : public INDI::BaseClient {
 public:
  explicit Client(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

 protected:
  void newProperty(INDI::Property property) override { QueueProperty(property); }

  // The blobs are queued before the property record. Drain takes the whole queue at once, so a
  // drain that shows the blob property's new update count has already put its blobs into blobs_.
  void updateProperty(INDI::Property property) override {
    if (property.getType() == INDI_BLOB) QueueBlobs(property);
    QueueProperty(property);
  }

  // Only the event is queued here; lost_ itself is set on the program thread by Drain.
  void serverDisconnected(int) override { queue_->Push({Queue::Event::kLost, {}, {}}); }

 private:
  void QueueProperty(INDI::Property property) {
    queue_->Push({Queue::Event::kProperty, CopyProperty(property), {}});
  }

  // Each element with data becomes its own event, and its bytes are copied on this thread, so the
  // program thread never reads the library's buffers.
  void QueueBlobs(INDI::Property property) {
    for (const auto& element : INDI::PropertyBlob(property)) {
      const int length = element.getBlobLen();
      // The server decides the length; a negative or absurd one is not copied.
      if (length <= 0 || static_cast<std::size_t>(length) > kLargestBlobBytes || !element.getBlob()) continue;
      IndiBlob blob;
      blob.device = TextOrEmpty(property.getDeviceName());
      blob.property = TextOrEmpty(property.getName());
      blob.format = TextOrEmpty(element.getFormat());
      const auto* data = static_cast<const uint8_t*>(element.getBlob());
      blob.bytes.assign(data, data + length);
      queue_->Push({Queue::Event::kBlob, {}, std::move(blob)});
    }
  }

  std::shared_ptr<Queue> queue_;
};

namespace {

// Process-wide, like standard error itself.
bool gLibraryMessagesShown = false;

// Points standard error at /dev/null for as long as it lives: the client library
// writes its messages there from the calling thread while it connects.
class LibraryMessagesSilenced {
 public:
  // When messages are to be shown, this does nothing and saved_ stays -1, so the destructor does
  // nothing either. The flush sends anything already buffered to the real standard error before it
  // is redirected.
  LibraryMessagesSilenced() {
    if (gLibraryMessagesShown) return;
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    // This duplicates descriptor 2 so it can be put back later. If the duplicate fails, standard
    // error is left as it was and there is nothing to restore.
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0) ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  // The flush pushes the library's buffered text into /dev/null before the real standard error is
  // put back.
  ~LibraryMessagesSilenced() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  LibraryMessagesSilenced(const LibraryMessagesSilenced&) = delete;
  LibraryMessagesSilenced& operator=(const LibraryMessagesSilenced&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

// This takes effect from the next Connect or Disconnect.
void ShowIndiLibraryMessages(bool shown) { gLibraryMessagesShown = shown; }

// queue_ is declared before client_ in the class, so it already exists when the client is given
// its share.
IndiLink::IndiLink() : queue_(std::make_shared<Queue>()), client_(std::make_unique<Client>(queue_)) {}

IndiLink::~IndiLink() { Disconnect(); }

// The lost flag is cleared before connecting, so a loss from an earlier connection doesn't show on
// this one.
bool IndiLink::Connect(const char* host, int port, unsigned timeoutSeconds) {
  client_->setServer(host, static_cast<unsigned>(port));
  client_->setConnectionTimeout(timeoutSeconds, 0);
  lost_ = false;
  LibraryMessagesSilenced quiet;
  return client_->connectServer();
}

// This only disconnects when connected, so an explicit Disconnect followed by the destructor's
// call does no harm.
void IndiLink::Disconnect() {
  LibraryMessagesSilenced quiet;
  if (client_->isServerConnected()) client_->disconnectServer();
}

// The whole queue is swapped out under the lock, so the lock is held only for the swap and the
// library thread can go on pushing while the events are applied.
void IndiLink::Drain() {
  std::deque<Queue::Event> events;
  {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    events.swap(queue_->events);
  }
  for (Queue::Event& event : events) {
    switch (event.kind) {
      case Queue::Event::kLost:
        lost_ = true;
        break;
      case Queue::Event::kBlob:
        blobs_.push_back(std::move(event.blob));
        break;
      case Queue::Event::kProperty: {
        IndiProperty& property = event.property;
        if (std::find(deviceOrder_.begin(), deviceOrder_.end(), property.device) == deviceOrder_.end())
          deviceOrder_.push_back(property.device);
        const std::string key = Key(property.device, property.name);
        // operator[] creates an empty record with updates 0 for a property not seen before. Its
        // first copy therefore gets 1, the next 2, and so on.
        IndiProperty& kept = properties_[key];
        property.updates = kept.updates + 1;
        kept = std::move(property);
        break;
      }
    }
  }
}

// The predicate returns early once something is queued and guards against spurious wakeups. The
// lock is released before Drain, which takes it again, and Drain runs even when the wait times
// out.
void IndiLink::WaitAndDrain(uint32_t milliseconds) {
  {
    std::unique_lock<std::mutex> lock(queue_->mutex);
    queue_->arrived.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [this] { return !queue_->events.empty(); });
  }
  Drain();
}

const IndiProperty* IndiLink::Find(const std::string& device, const char* property) const {
  auto found = properties_.find(Key(device, property));
  return found == properties_.end() ? nullptr : &found->second;
}

// DRIVER_INTERFACE is read as a decimal number. A device is skipped when its DRIVER_INFO hasn't
// arrived or the text has no leading digits. For example, "6" has bits 2 and 4 set, so it matches
// kIndiCcdInterface but not kIndiFilterInterface.
std::vector<std::string> IndiLink::Devices(uint32_t mask) const {
  std::vector<std::string> devices;
  for (const std::string& device : deviceOrder_) {
    const IndiProperty* info = Find(device, "DRIVER_INFO");
    const IndiElement* interfaces = info ? info->Find("DRIVER_INTERFACE") : nullptr;
    if (!interfaces) continue;
    char* end = nullptr;
    const unsigned long bits = std::strtoul(interfaces->text.c_str(), &end, 10);
    if (end != interfaces->text.c_str() && (bits & mask) != 0) devices.push_back(device);
  }
  return devices;
}

bool IndiLink::HasBlob(const std::string& device, const char* property) const {
  return std::any_of(blobs_.begin(), blobs_.end(),
                     [&](const IndiBlob& blob) { return blob.device == device && blob.property == property; });
}

// The search runs from the back, so the newest matching blob is taken. Every kept blob is then
// cleared, including other properties' blobs: if two frames arrived, the first is discarded.
bool IndiLink::TakeBlob(const std::string& device, const char* property, IndiBlob* blob) {
  for (auto newest = blobs_.rbegin(); newest != blobs_.rend(); ++newest) {
    if (newest->device != device || newest->property != property) continue;
    *blob = std::move(*newest);
    blobs_.clear();
    return true;
  }
  return false;
}

// The property sent holds only the listed elements, each with just a name and a value.
void IndiLink::SendNumbers(const std::string& device, const char* property,
                           std::initializer_list<std::pair<const char*, double>> values) {
  INDI::PropertyNumber numbers(values.size());
  numbers.setDeviceName(device.c_str());
  numbers.setName(property);
  std::size_t index = 0;
  for (const auto& [name, value] : values) {
    numbers[index].setName(name);
    numbers[index].setValue(value);
    ++index;
  }
  client_->sendNewNumber(numbers);
}

void IndiLink::SendSwitch(const std::string& device, const char* property, const char* element) {
  INDI::PropertySwitch switches(1);
  switches.setDeviceName(device.c_str());
  switches.setName(property);
  switches[0].setName(element);
  switches[0].setState(ISS_ON);
  client_->sendNewSwitch(switches);
}

// B_ALSO asks for blobs to come along with the device's other traffic instead of replacing it.
void IndiLink::ReceiveBlobs(const std::string& device, const char* property) {
  client_->setBLOBMode(B_ALSO, device.c_str(), property);
}

}  // namespace quillet
