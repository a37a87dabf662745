/*
 * Tests the COM delegate that receives network status changes, and the watches for network and
 * power events. The delegate is driven by hand through its raw interface, with the reference
 * counts returned by Release and AddRef as evidence of who still holds it. The watches are started
 * against the real system, so the network test accepts both success and a reported failure. Weak
 * pointers show whether a callback has been freed.
 */
#include "platform/network_status.h"
#include "platform/power_broadcast.h"
#include "platform/windows/network_status_delegate.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <memory>

namespace tarvo::platform::test {
namespace {

using windows::NetworkStatusDelegate;

// The Windows Runtime needs an initialised apartment on the calling thread.
struct Apartment {
  // A repeated initialisation also counts as success and needs its own CoUninitialize; a failed
  // one must not be balanced, hence the flag.
  Apartment() { initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
  ~Apartment() {
    if (initialised) CoUninitialize();
  }
  bool initialised = false;
};

TEST(NetworkStatusDelegate, AnswersTheAgileInterfacesAndRefusesOthers) {
  Apartment apartment;
  // A new delegate starts with one reference, the creator's, so it is freed by Release and not by
  // delete.
  auto* delegate = new NetworkStatusDelegate([] {});
  for (const IID* iid :
       {&IID_IUnknown, &IID_IAgileObject, &windows::winrt::kIidNetworkStatusChangedEventHandler}) {
    void* out = nullptr;
    ASSERT_EQ(delegate->QueryInterface(*iid, &out), S_OK);
    EXPECT_EQ(out, static_cast<windows::winrt::INetworkStatusChangedEventHandler*>(delegate));
    EXPECT_EQ(delegate->Release(), 1u) << "the query added one reference";
  }
  // Starts as a non-null value so that the check below proves a refused query clears it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(delegate->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(delegate->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(delegate->Release(), 0u);
}

// The system's in-process free-threaded unmarshaler (mingw-w64's CLSID_InProcFreeMarshaler holds
// another value).
constexpr CLSID kInProcFreeMarshaler = {
    0x0000033a, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

TEST(NetworkStatusDelegate, MarshalsThroughTheFreeThreadedMarshaler) {
  Apartment apartment;
  auto* delegate = new NetworkStatusDelegate([] {});
  IMarshal* marshal = nullptr;
  ASSERT_EQ(delegate->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)), S_OK);
  ASSERT_NE(marshal, nullptr);
  CLSID unmarshaler{};
  // Asks which class would unmarshal the pointer inside this process; the free-threaded marshaler
  // names its own, which lets other apartments use the pointer directly.
  ASSERT_EQ(marshal->GetUnmarshalClass(IID_IUnknown, delegate, MSHCTX_INPROC, nullptr,
                                       MSHLFLAGS_NORMAL, &unmarshaler),
            S_OK);
  EXPECT_TRUE(IsEqualCLSID(unmarshaler, kInProcFreeMarshaler));
  // The marshaler counts on the delegate: releasing it leaves the creator's reference.
  EXPECT_EQ(marshal->Release(), 1u);
  EXPECT_EQ(delegate->Release(), 0u);
}

// The callback owns a share of the counter, so the counter lives exactly as long as the delegate
// once the test drops its own share.
TEST(NetworkStatusDelegate, InvokeRunsTheCallbackAndTheLastReleaseFreesIt) {
  auto calls = std::make_shared<int>(0);
  std::weak_ptr<int> alive = calls;
  auto* delegate = new NetworkStatusDelegate([calls] { ++*calls; });
  EXPECT_EQ(delegate->Invoke(nullptr), S_OK);
  EXPECT_EQ(delegate->AddRef(), 2u);
  EXPECT_EQ(delegate->Invoke(nullptr), S_OK);
  EXPECT_EQ(*calls, 2);
  // A plain pointer reads the count after `calls` is reset without keeping the counter alive. It
  // is valid only until the last Release.
  const int* counter = calls.get();
  calls.reset();
  EXPECT_EQ(delegate->Release(), 1u);
  EXPECT_FALSE(alive.expired());
  EXPECT_EQ(*counter, 2);
  EXPECT_EQ(delegate->Release(), 0u);
  EXPECT_TRUE(alive.expired());
}

// Wine has no Windows.Networking.Connectivity: there both must fail with the system's error and
// let go of the callback; on Windows they succeed.
TEST(NetworkStatusWatch, RegistersOrFailsCleanlyAndReleasesTheCallback) {
  Apartment apartment;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> alive = token;
  {
    auto watch = NetworkStatusWatch::start([token] { ++*token; });
    // Leaves the callback's copies as the only owners, so `alive` tells whether the callback still
    // exists.
    token.reset();
    if (watch) {
      EXPECT_FALSE(alive.expired()) << "the runtime holds the delegate while registered";
    } else {
      EXPECT_NE(watch.error().full_form().find("HRESULT 0x"), std::string::npos)
          << watch.error().full_form();
      EXPECT_TRUE(alive.expired()) << "a failed registration keeps the callback";
    }
  }
  auto snapshot = network_snapshot();
  if (snapshot) {
    EXPECT_EQ(snapshot->adapter_id.size(), 16u);
    EXPECT_EQ(snapshot->network_id.size(), 16u);
    EXPECT_LE(snapshot->connectivity_level, 3u);
  } else {
    EXPECT_FALSE(snapshot.error().full_form().empty());
  }
}

TEST(PowerBroadcastWatch, RegistersAndUnregisters) {
  // Both flags are declared outside the block because the callbacks refer to them and may run
  // while the watch is being destroyed. They are checked after that, so a failure to unregister is
  // seen.
  bool unregister_failed = false;
  bool source_reported = false;
  {
    auto watch = PowerBroadcastWatch::start([](std::uint32_t) {},
                                            [&](const AppError&) { unregister_failed = true; },
                                            [&](const ResumeSource&) { source_reported = true; });
    ASSERT_TRUE(watch.ok()) << watch.error().full_form();
  }
  EXPECT_FALSE(unregister_failed);
  EXPECT_FALSE(source_reported) << "the system's notification is the only way";
}

}  // namespace
}  // namespace tarvo::platform::test
