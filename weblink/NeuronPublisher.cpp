//===- NeuronPublisher.cpp - The publisher of a public neuron -------------===//

#include "weblink/NeuronPublisher.h"

#include "core/Neuron.h"
#include "weblink/ExtInterface.h"
#include "weblink/KelvanorClient.h"

#include <algorithm>
#include <mutex>

using namespace weblink;

// Keeps a copy of one neuron's activation and output, answers peers from that copy, and adds up
// what the peers send back. The think step hands over new values, sends the requests and reads the
// sums, while frames from peers come in through OnMessage, which clears the matching pending
// request and stores the value. Both sides meet in the per-connection contexts under the
// publisher's lock. A subscription lasts for one state: once that is queued, the peer has to
// subscribe again.
CNeuronPublisher::CNeuronPublisher(CNeuron &neuron)
    : CPublisher(WL_KIND_PUBLIC, uint32_t(neuron.m_id)), m_neuron(&neuron) {
  TakeNeuronValues();
}

CNeuronPublisher::~CNeuronPublisher() {
  // Detaching comes first, while the object is still a whole CNeuronPublisher, so that no client
  // can hand it a message during destruction. The base destructor's own call then returns early.
  DetachFromConnections();
  std::lock_guard weblink(g_weblinkLock);
  auto it = std::find(g_publisherTable.begin(), g_publisherTable.end(), this);
  // The factory makes the table entry, not the constructor, so a publisher made another way is not
  // found here.
  if (it != g_publisherTable.end())
    g_publisherTable.erase(it);
}

void CNeuronPublisher::TakeNeuronValues() {
  m_act = m_neuron->m_act;
  m_output = m_neuron->m_output;
}

// All three flags must say idle, because the neuron's fields belong to the thread that computes
// them. While a run is on, the copy from the last hand-over is what peers get.
void CNeuronPublisher::TakeValuesWhileIdle() {
  // A value the neuron got without a think step (a net opened, a value
  // set by hand) is answered at once, not only after the next step.
  if (g_thinkThreadIdle.load() && g_teachThreadIdle.load() && g_scriptIdle.load())
    TakeNeuronValues();
}

//===----------------------------------------------------------------------===//
// What the neuron asks
//===----------------------------------------------------------------------===//

bool CNeuronPublisher::HasReceivedInput() {
  std::lock_guard guard(m_lock);
  for (const CClientContext &context : m_contexts)
    if (context.m_valueReceived)
      return true;
  return false;
}

double CNeuronPublisher::GetInputSum() {
  std::lock_guard guard(m_lock);
  return m_inputSum;
}

bool CNeuronPublisher::TakeReceivedActivation(double &value) {
  std::lock_guard guard(m_lock);
  if (!m_value16Pending)
    return false;
  // Each value is handed out once. If two WL_EXTERN_VALUE16 messages arrive before this call, only
  // the later one is seen.
  m_value16Pending = false;
  value = m_value16;
  return true;
}

void CNeuronPublisher::PublishChangedValues() {
  std::lock_guard guard(m_lock);
  // The copy is refreshed even when nobody is subscribed, because later WL_REQ_VALUE answers are
  // built from it.
  TakeNeuronValues();
  for (int i = 0; i < int(m_clients.size()); ++i)
    SendStateIfChanged(i);
}

void CNeuronPublisher::RequestStepValues() {
  // SendSignal refuses while a WL_REQ_STEP_VALUE is still pending on the connection, so the
  // counter does not rise twice for one open request.
  std::lock_guard guard(m_lock);
  for (int i = 0; i < int(m_clients.size()); ++i)
    if (m_clients[size_t(i)]->HasCap(WL_CAP_PUBLIC_STEP_VALUE) && SendSignal(i, WL_REQ_STEP_VALUE))
      ++m_outstandingStepReplies;
}

//===----------------------------------------------------------------------===//
// Sending
//===----------------------------------------------------------------------===//

bool CNeuronPublisher::SendState(int index) {
  std::lock_guard guard(m_lock);
  CClientContext *context = Context(index);
  if (!context)
    return false;
  // The scaled values are what gets remembered as last sent, so a change too small to alter the
  // 16-bit number causes no new frame.
  const int16_t act = ScaleToInt16(m_act);
  const int16_t out = ScaleToInt16(m_output);
  // Byte 0 is the type, bytes 1 and 2 hold the activation, bytes 3 and 4 the output.
  uint8_t message[5] = {WL_NEURON_STATE};
  PutLe16(message + 1, uint16_t(act));
  PutLe16(message + 3, uint16_t(out));
  if (!SendFrame(Client(index), message, sizeof message))
    return false;
  // Remembered only once queued, so that a dropped state goes out again.
  context->m_lastActSent = act;
  context->m_lastOutSent = out;
  return true;
}

bool CNeuronPublisher::SendStateIfChanged(int index) {
  std::lock_guard guard(m_lock);
  CClientContext *context = Context(index);
  if (!context || !(context->m_flags & kFlagStateSubscribed))
    return false;
  // After a reset the remembered values are 0, so a subscriber to a neuron whose scaled activation
  // and output are both 0 gets nothing until one of them changes. The subscription stays set
  // meanwhile.
  if (ScaleToInt16(m_act) == context->m_lastActSent && ScaleToInt16(m_output) == context->m_lastOutSent)
    return false;
  if (!SendState(index))
    return false; // the subscription stays for the next change
  context->m_flags &= uint16_t(~kFlagStateSubscribed);
  return true;
}

void CNeuronPublisher::SendStepSignals() {
  std::lock_guard guard(m_lock);
  for (int i = 0; i < int(m_contexts.size()); ++i) {
    CClientContext &context = m_contexts[size_t(i)];
    // A reset or a timed-out subscription leaves this mark. The next step then asks for the value
    // outright, and the step after that subscribes again: WL_REQ_VALUE first, WL_REQ_SUBSCRIBE
    // from then on.
    if (context.m_retryPending && context.m_retryCode == WL_REQ_SUBSCRIBE) {
      context.m_retryPending = false;
      SendSignal(i, WL_REQ_VALUE);
    } else {
      SendSignal(i, WL_REQ_SUBSCRIBE);
    }
  }
}

//===----------------------------------------------------------------------===//
// Received values
//===----------------------------------------------------------------------===//

void CNeuronPublisher::SetReceivedValue(int index, double value) {
  std::lock_guard guard(m_lock);
  CClientContext *context = Context(index);
  if (!context)
    return;
  // The sum is kept by difference: with connections at 0.5 and 0.25 it is 0.75, and when the first
  // one sends 0.25 it becomes 0.5. This holds only while m_receivedValue and the sum change
  // together under the lock.
  m_inputSum -= context->m_receivedValue;
  context->m_receivedValue = value;
  m_inputSum += value;
  context->m_valueReceived = true;
}

void CNeuronPublisher::SetStepValue(int index, double value) {
  std::lock_guard guard(m_lock);
  CClientContext *context = Context(index);
  if (!context)
    return;
  m_stepInput -= context->m_stepValue;
  context->m_stepValue = value;
  m_stepInput += value;
}

double CNeuronPublisher::GetStepInput() const {
  std::lock_guard guard(m_lock);
  return m_stepInput;
}

void CNeuronPublisher::SetNeuronStepValue(double value) {
  std::lock_guard guard(m_lock);
  m_neuronStepValue = value;
}

bool CNeuronPublisher::IsWaitingForStepValues() const {
  std::lock_guard guard(m_lock);
  // The counter is a quick way out; the real answer comes from the pending lists of the peers that
  // are not stalled.
  if (m_outstandingStepReplies == 0)
    return false;
  // A stalled peer's reply is not waited for (CKelvanorClient::IsStalled).
  for (size_t i = 0; i < m_clients.size(); ++i)
    if (!m_clients[i]->IsStalled() && IsRequestPending(int(i), WL_REQ_STEP_VALUE))
      return true;
  return false;
}

bool CNeuronPublisher::OnMessage(CKelvanorClient *client, const uint8_t *message, size_t length) {
  // A malformed message changes nothing: it only raises the error notice.
  if (length == 0) {
    m_error = true;
    return false;
  }
  const uint8_t type = message[0];
  const uint8_t *data = message + 1;
  const int required = RequiredDataLength(type, false);
  // A negative required length lets any length pass; otherwise the data after the type byte must
  // match exactly.
  const bool lengthOk = required < 0 || size_t(required) == length - 1;
  // A step value of the wrong length still answers the request: it counts
  // as 0, so that the think step does not wait for it.
  if (!lengthOk && type != WL_EXTERN_STEP_VALUE) {
    m_error = true;
    return false;
  }
  int index = FindClientIndex(client);
  if (index < 0) {
    // A connection accepted after this publisher was made reaches it here.
    AddClient(client);
    index = FindClientIndex(client);
  }
  // The connection was added above if it was missing, so a context exists for this index.
  // HandleMessage holds the publisher's lock throughout this call.
  CClientContext &context = *Context(index);

  switch (type) {
  case WL_EXTERN_VALUE:
    // A value answers a direct request and a subscription alike, so both entries go; otherwise the
    // next step's signal would be refused as still pending.
    RemovePendingRequest(index, WL_REQ_VALUE);
    RemovePendingRequest(index, WL_REQ_SUBSCRIBE);
    SetReceivedValue(index, Unscale(GetLe32(data)));
    return false;
  case WL_EXTERN_NO_VALUE:
    context.m_valueReceived = false;
    return false;
  case WL_EXTERN_STEP_VALUE:
    RemovePendingRequest(index, WL_REQ_STEP_VALUE);
    // The data is read only when its length is right, so a short message is not read past its end.
    SetStepValue(index, lengthOk ? Unscale(GetLe32(data)) : 0.0);
    m_error = !lengthOk;
    // Testing the counter before the decrement keeps it from going below 0 when a step value
    // arrives with none outstanding. The reply that takes it from 1 to 0 requests the idle signal
    // for the neuron's home net.
    if (m_outstandingStepReplies > 0 && --m_outstandingStepReplies == 0 && m_neuron->m_homeNet)
      client->RequestIdleSignal(m_neuron->m_homeNet);
    return false;
  case WL_EXTERN_VALUE16:
    m_value16 = Unscale(GetLe16(data));
    m_value16Pending = true;
    return false;
  case WL_REQ_VALUE:
    TakeValuesWhileIdle();
    // A direct request is answered even when nothing changed, and it ends a standing subscription.
    context.m_flags &= uint16_t(~kFlagStateSubscribed);
    SendState(index);
    return true;
  case WL_REQ_SUBSCRIBE:
    TakeValuesWhileIdle();
    context.m_flags |= kFlagStateSubscribed;
    // With unchanged values nothing goes out now; PublishChangedValues sends the state once it
    // differs.
    return SendStateIfChanged(index);
  case WL_REQ_STEP_VALUE: {
    uint8_t answer[5] = {WL_NEURON_STEP_VALUE};
    PutLe32(answer + 1, uint32_t(ScaleToInt32(m_neuronStepValue)));
    SendFrame(client, answer, sizeof answer);
    return true;
  }
  case WL_PING: {
    const uint8_t answer = WL_PING_ACK;
    SendFrame(client, &answer, 1);
    return true;
  }
  case WL_PING_ACK:
    RemovePendingRequest(index, WL_PING);
    return false;
  default:
    return false;
  }
}

//===----------------------------------------------------------------------===//
// Events
//===----------------------------------------------------------------------===//

void CNeuronPublisher::OnConnected(CKelvanorClient *client) {
  (void)client;
  std::lock_guard guard(m_lock);
  ResetClientStates();
  m_outstandingStepReplies = 0;
}

void CNeuronPublisher::ResetClientStates() {
  std::lock_guard guard(m_lock);
  // The base call clears the retry fields of each context, so the retry marks have to be set after
  // it.
  CPublisher::ResetClientStates();
  for (CClientContext &context : m_contexts) {
    context.m_retryPending = true;
    context.m_retryCode = WL_REQ_SUBSCRIBE;
  }
  // Each m_receivedValue is now 0, and the sum has to agree with them, or later differences would
  // build on a stale total.
  m_inputSum = 0.0;
  m_outstandingStepReplies = 0;
}

void CNeuronPublisher::OnDisconnected(CKelvanorClient *client) {
  std::lock_guard guard(m_lock);
  if (CClientContext *context = Context(FindClientIndex(client))) {
    // The peer's share must leave the sum before the base call erases the context that records it.
    m_inputSum -= context->m_receivedValue;
    context->m_receivedValue = 0.0;
    context->m_valueReceived = true;
    if (m_outstandingStepReplies > 0)
      --m_outstandingStepReplies;
  }
  CPublisher::OnDisconnected(client);
}

void CNeuronPublisher::OnRequestTimeout(int index, uint8_t code) {
  CClientContext *context = Context(index);
  if (!context)
    return;
  // The expired entry is already off the pending list when this runs, so the same request may be
  // sent again.
  switch (code) {
  case WL_REQ_VALUE:
    context->m_valueReceived = false;
    break;
  case WL_REQ_SUBSCRIBE:
    context->m_retryPending = true;
    context->m_retryCode = WL_REQ_SUBSCRIBE;
    break;
  case WL_REQ_STEP_VALUE:
    // A peer that did not answer in time counts as 0 in the step input.
    SetStepValue(index, 0.0);
    if (m_outstandingStepReplies > 0)
      --m_outstandingStepReplies;
    break;
  default:
    break;
  }
}
