//===- ExtNeuronPublisher.cpp - The publisher of an external neuron -------===//

#include "weblink/ExtNeuronPublisher.h"

#include "core/Neuron.h"
#include "weblink/KelvanorClient.h"

#include <mutex>

using namespace weblink;

// Keeps a pointer to the neuron, which must therefore outlive the publisher. The first copy of its
// values is taken here, so that a request arriving before the first step signal is answered from
// real values.
CExtNeuronPublisher::CExtNeuronPublisher(CNeuron &neuron)
    : CPublisher(WL_KIND_EXTERN, uint32_t(neuron.m_remoteNeuronID)), m_neuron(&neuron) {
  TakeNeuronValues();
}

// Detaching happens in this body because, once it has ended, virtual calls no longer reach the
// overrides of this class.
CExtNeuronPublisher::~CExtNeuronPublisher() { DetachFromConnections(); }

// Copies what SendValue needs, so that answers to the peer come from this snapshot and not from
// the live neuron. SendStepSignal calls it with m_lock already held, so the lock must be
// recursive.
void CExtNeuronPublisher::TakeNeuronValues() {
  std::lock_guard guard(m_lock);
  m_netInput = m_neuron->m_netInput;
  m_hasInputLinks = !m_neuron->m_inputLinks.empty();
}

//===----------------------------------------------------------------------===//
// What the neuron asks
//===----------------------------------------------------------------------===//

double CExtNeuronPublisher::GetReceivedActivation() {
  std::lock_guard guard(m_lock);
  return m_receivedAct;
}

double CExtNeuronPublisher::GetReceivedOutput() {
  std::lock_guard guard(m_lock);
  return m_receivedOut;
}

// Goes to every attached connection, whereas the requests and answers elsewhere in this class
// concern one context. The frame is the type byte and a 16-bit little-endian value.
void CExtNeuronPublisher::SendActivation(double activation) {
  std::lock_guard guard(m_lock);
  uint8_t message[3] = {WL_EXTERN_VALUE16};
  PutLe16(message + 1, uint16_t(ScaleToInt16(activation)));
  for (CKelvanorClient *client : m_clients)
    SendFrame(client, message, sizeof message);
}

void CExtNeuronPublisher::RequestStepValue() {
  std::lock_guard guard(m_lock);
  CKelvanorClient *client = Client(0);
  if (client && client->HasCap(WL_CAP_EXTERN_STEP_VALUE)) {
    // The wait begins only if the request was really sent; otherwise no reply would come to end
    // it.
    if (SendSignal(0, WL_REQ_STEP_VALUE))
      m_stepReplyReceived = false;
    return;
  }
  // With no connection, or a peer without this capability, the request counts as answered, so that
  // no step waits for it.
  m_stepReplyReceived = true;
}

bool CExtNeuronPublisher::HasStepReply() const {
  std::lock_guard guard(m_lock);
  return m_stepReplyReceived;
}

bool CExtNeuronPublisher::IsWaitingForStepReply() const {
  std::lock_guard guard(m_lock);
  const CKelvanorClient *client = Client(0);
  // A missing or stalled connection ends the wait even though no reply has arrived.
  return !m_stepReplyReceived && client && !client->IsStalled();
}

double CExtNeuronPublisher::GetStepValue() const {
  std::lock_guard guard(m_lock);
  return m_stepValue;
}

void CExtNeuronPublisher::SetStepInput(double value) {
  std::lock_guard guard(m_lock);
  m_stepInput = value;
}

//===----------------------------------------------------------------------===//
// Sending
//===----------------------------------------------------------------------===//

bool CExtNeuronPublisher::SendValue(int index) {
  std::lock_guard guard(m_lock);
  CClientContext *context = Context(index);
  if (!context)
    return false;
  // A neuron without input links has no net input to report. The peer gets the one-byte message
  // instead, and m_lastValueSent stays as it was.
  if (!m_hasInputLinks) {
    const uint8_t message = WL_EXTERN_NO_VALUE;
    return SendFrame(Client(index), &message, 1);
  }
  const int32_t value = ScaleToInt32(m_netInput);
  uint8_t message[5] = {WL_EXTERN_VALUE};
  PutLe32(message + 1, uint32_t(value));
  if (!SendFrame(Client(index), message, sizeof message))
    return false;
  // Remembered only once queued, so that a dropped value goes out again.
  context->m_lastValueSent = value;
  return true;
}

// A subscription is good for one value: it is cleared once that value is queued, and the peer must
// subscribe again for the next.
bool CExtNeuronPublisher::SendValueIfChanged(int index) {
  std::lock_guard guard(m_lock);
  CClientContext *context = Context(index);
  if (!context || !(context->m_flags & kFlagValueSubscribed))
    return false;
  // Compared in scaled form, so a change too small to alter the 32-bit integer counts as none.
  // Without input links the comparison is skipped and the subscription is answered at once.
  if (m_hasInputLinks && ScaleToInt32(m_netInput) == context->m_lastValueSent)
    return false;
  if (!SendValue(index))
    return false; // the subscription stays for the next try
  context->m_flags &= uint16_t(~kFlagValueSubscribed);
  return true;
}

void CExtNeuronPublisher::SendStepSignal() {
  std::lock_guard guard(m_lock);
  TakeNeuronValues();
  CClientContext *context = Context(0);
  if (!context)
    return;
  // A subscription may stay unanswered while the value is unchanged, so after a reset or a
  // subscription time-out the value itself is requested once. After connecting, for example, the
  // first call sends WL_REQ_VALUE and the next WL_REQ_SUBSCRIBE, until one times out.
  const bool retry = context->m_retryPending && context->m_retryCode == WL_REQ_SUBSCRIBE;
  context->m_retryPending = false;
  SendSignal(0, retry ? WL_REQ_VALUE : WL_REQ_SUBSCRIBE);
}

//===----------------------------------------------------------------------===//
// Receiving
//===----------------------------------------------------------------------===//

bool CExtNeuronPublisher::OnMessage(CKelvanorClient *client, const uint8_t *message,
                                    size_t length) {
  // A malformed message changes nothing: it only raises the error notice.
  if (length == 0) {
    m_error = true;
    return false;
  }
  const uint8_t type = message[0];
  const uint8_t *data = message + 1;
  // A negative result means the length is not checked. Otherwise it counts the bytes after the
  // type byte, hence length - 1.
  const int required = RequiredDataLength(type, true);
  const bool lengthOk = required < 0 || size_t(required) == length - 1;
  // A step value of the wrong length still answers the request: the step
  // value becomes 0, so that the think step does not wait for it.
  if (!lengthOk && type != WL_NEURON_STEP_VALUE) {
    m_error = true;
    return false;
  }
  // Any accepted message shows that the peer is alive, so it also revives a neuron that a time-out
  // had marked inactive.
  m_neuron->SetExternalActive(true);
  CClientContext *context = Context(0);

  switch (type) {
  case WL_NEURON_STATE:
    // A state message answers both kinds of request. If the value request stayed pending, its
    // time-out would zero the values just received.
    RemovePendingRequest(0, WL_REQ_VALUE);
    RemovePendingRequest(0, WL_REQ_SUBSCRIBE);
    m_receivedAct = Unscale(GetLe16(data));
    m_receivedOut = Unscale(GetLe16(data + 2));
    return false;
  case WL_NEURON_STEP_VALUE:
    RemovePendingRequest(0, WL_REQ_STEP_VALUE);
    m_stepValue = lengthOk ? Unscale(GetLe32(data)) : 0.0;
    m_error = !lengthOk;
    m_stepReplyReceived = true;
    if (m_neuron->m_homeNet)
      client->RequestIdleSignal(m_neuron->m_homeNet);
    return false;
  case WL_REQ_VALUE:
    if (!context)
      return false;
    // The direct answer also serves an open subscription, which would otherwise send a second
    // value later.
    context->m_flags &= uint16_t(~kFlagValueSubscribed);
    SendValue(0);
    return true;
  case WL_REQ_SUBSCRIBE:
    if (!context)
      return false;
    // Set before the attempt, because SendValueIfChanged ignores a context without the flag. If
    // the value is unchanged, the flag stays for a later call.
    context->m_flags |= kFlagValueSubscribed;
    return SendValueIfChanged(0);
  case WL_REQ_STEP_VALUE: {
    uint8_t answer[5] = {WL_EXTERN_STEP_VALUE};
    PutLe32(answer + 1, uint32_t(ScaleToInt32(m_stepInput)));
    SendFrame(Client(0), answer, sizeof answer);
    return true;
  }
  case WL_PING: {
    const uint8_t answer = WL_PING_ACK;
    SendFrame(Client(0), &answer, 1);
    return true;
  }
  case WL_PING_ACK:
    RemovePendingRequest(0, WL_PING);
    return false;
  default:
    return false;
  }
}

//===----------------------------------------------------------------------===//
// Events
//===----------------------------------------------------------------------===//

void CExtNeuronPublisher::OnConnected(CKelvanorClient *client) {
  (void)client;
  std::lock_guard guard(m_lock);
  m_stepReplyReceived = true;
  // Marks the contexts for retry, so that the first step signal on this connection asks for the
  // value outright.
  ResetClientStates();
  RemovePendingRequest(0, WL_PING);
  SendSignal(0, WL_PING);
}

void CExtNeuronPublisher::ResetClientStates() {
  std::lock_guard guard(m_lock);
  CPublisher::ResetClientStates();
  for (CClientContext &context : m_contexts) {
    context.m_retryPending = true;
    context.m_retryCode = WL_REQ_SUBSCRIBE;
  }
  m_receivedAct = 0.0;
  m_receivedOut = 0.0;
  m_stepReplyReceived = true;
}

void CExtNeuronPublisher::OnDisconnected(CKelvanorClient *client) {
  {
    std::lock_guard guard(m_lock);
    m_stepValue = 0.0;
    // Releases a step still waiting for this peer; it then reads the 0 set above.
    m_stepReplyReceived = true;
    CPublisher::OnDisconnected(client);
  }
  // Called after m_lock is released, so that the neuron's reaction does not run under it.
  m_neuron->SetExternalActive(false);
}

void CExtNeuronPublisher::OnConnectFailed(CKelvanorClient *client) {
  CPublisher::OnConnectFailed(client);
  m_neuron->SetExternalActive(false);
}

// An expired value request or ping marks the neuron inactive, but only the former zeroes the
// received values. An expired subscription leaves it active, since silence may just mean an
// unchanged value.
void CExtNeuronPublisher::OnRequestTimeout(int index, uint8_t code) {
  (void)index;
  switch (code) {
  case WL_REQ_VALUE:
    m_receivedAct = 0.0;
    m_receivedOut = 0.0;
    m_neuron->SetExternalActive(false);
    break;
  case WL_REQ_SUBSCRIBE:
    if (CClientContext *context = Context(index)) {
      context->m_retryPending = true;
      context->m_retryCode = WL_REQ_SUBSCRIBE;
    }
    break;
  case WL_REQ_STEP_VALUE:
    // The time-out stands in for the reply: the waiting step goes on with 0.
    m_stepValue = 0.0;
    m_stepReplyReceived = true;
    break;
  case WL_PING:
    m_neuron->SetExternalActive(false);
    break;
  default:
    break;
  }
}
