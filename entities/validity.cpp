// The validity check: every entity verifies the links of its part of the
// boundary representation, reports each defect into a ValidityMessage, mends
// the defects that have a local fix when asked to (level 1), and returns a
// result code (ValidityCode). A component drops the members that cannot be kept.
//
// Every check runs in the same frame (CheckFrame): a recorded result is
// returned at once; the base check records 0 for a sound entity before the
// class's own rules run, so a check that comes back to an entity still being
// checked (edge use -> loop -> edge use ...) stops there.

#include "entities/validity.h"

#include <algorithm>
#include <coroutine>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "entities/curve.h"
#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/entity.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/note_owners.h"
#include "entities/recording.h"
#include "entities/vertex.h"
#include "model/component.h"

// ---------------------------------------------------------------------------
// ValidityMessage

namespace {

constexpr wchar_t kReplacementChar = 0xFFFD;

// Decodes UTF-8 to wide text; a malformed sequence becomes U+FFFD.
void AppendUtf8(std::wstring& out, const std::string& in) {
  size_t i = 0;
  while (i < in.size()) {
    const auto lead = static_cast<unsigned char>(in[i]);
    int length;
    char32_t cp;
    if (lead < 0x80) {
      length = 1, cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, cp = lead & 0x07;
    } else {
      out.push_back(kReplacementChar);
      ++i;
      continue;
    }
    int n = 1;
    for (; n < length && i + n < in.size(); ++n) {
      const auto c = static_cast<unsigned char>(in[i + n]);
      if ((c & 0xC0) != 0x80) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    i += n;
    if (n < length) {
      out.push_back(kReplacementChar);
      continue;
    }
    if constexpr (sizeof(wchar_t) == 2) {
      if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
        continue;
      }
    }
    out.push_back(static_cast<wchar_t>(cp));
  }
}

// The reports alive right now (never destroyed: a script may drop its last
// report while the process exits).
NoteOwners<uint64_t>& LiveReports() {
  static auto* live = new NoteOwners<uint64_t>;
  return *live;
}

}  // namespace

ValidityMessage::ValidityMessage() : serial_(LiveReports().Acquire(this)) {}

ValidityMessage::~ValidityMessage() {
  LiveReports().Release(serial_);
  NotifyDestroyed(this);
}

int ValidityMessage::SetEntityResult(const CEntity* e, int code) {
  if (code > error) error = code;
  if (!e) {
    nullResult_ = code;
    return code;
  }
  uint64_t& note = e->validityNote();
  const uint64_t owner = note >> kNoteBits;
  const bool fits = code >= 0 && code < (1 << kNoteBits);
  if (fits && (owner == serial_ || !LiveReports().Owner(owner))) {
    note = serial_ << kNoteBits | static_cast<uint64_t>(code);
    if (!overflow_.empty()) overflow_.erase(e);
  } else {
    if (owner == serial_) note = 0;  // the result moves to the overflow
    overflow_[e] = code;
  }
  return code;
}

int ValidityMessage::FindEntityResult(const CEntity* e) const {
  if (!e) return nullResult_;
  const uint64_t note = e->validityNote();
  if (note >> kNoteBits == serial_) return static_cast<int>(note & ((1u << kNoteBits) - 1));
  if (overflow_.empty()) return -1;
  auto it = overflow_.find(e);
  return it == overflow_.end() ? -1 : it->second;
}

bool ValidityMessage::TestFix(int level) {
  if (level != kRepairLevel) return false;
  text_ += L"- fixed\n";
  return true;
}

void ValidityMessage::Append(const char8_t* format, ...) {
  const char* fmt = reinterpret_cast<const char*>(format);
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string narrow(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(narrow.data(), narrow.size() + 1, fmt, args);
  va_end(args);
  AppendUtf8(text_, narrow);
}

// ---------------------------------------------------------------------------
// The checks

namespace {

// The checks nest as deeply as the structure they walk (an edge use checks
// its partner, whose loop checks its uses, and so on across a whole surface),
// far deeper than the machine stack allows on large models. Each check is a
// coroutine instead: checking a dependency suspends the check, and Run keeps
// the chain of suspended checks on the heap, resuming one at a time.
class CheckTask {
 public:
  struct promise_type {
    int result = 0;
    CheckTask get_return_object() { return CheckTask(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_value(int code) { result = code; }
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  CheckTask(CheckTask&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  CheckTask(const CheckTask&) = delete;
  ~CheckTask() {
    if (handle_) handle_.destroy();
  }

  // Awaiting a check hands it to the running driver, which resumes the
  // awaiting check once this one has finished.
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) noexcept { *pending_ = handle_; }
  int await_resume() const noexcept { return handle_.promise().result; }

  static int Run(CheckTask task) {
    Handle pending;
    Handle* const outer = std::exchange(pending_, &pending);
    std::vector<Handle> chain{task.handle_};
    while (!chain.empty()) {
      pending = {};
      chain.back().resume();
      if (pending)
        chain.push_back(pending);
      else
        chain.pop_back();  // finished: its awaiter, now last, reads the result
    }
    pending_ = outer;
    return task.handle_.promise().result;
  }

 private:
  explicit CheckTask(Handle h) : handle_(h) {}
  Handle handle_;
  static inline Handle* pending_ = nullptr;
};

CheckTask CheckAny(CEntity* e, int level, ValidityMessage* m);

// "CEdge(42)": the name of an entity in messages.
std::string Name(const CEntity* e) {
  if (!e) return "NULL";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s(%d)", e->GetClassName(), e->GetID());
  return buffer;
}

// The name of the entity being checked as it was when its check began (a
// repair may change the identifier later), formatted only when a message
// needs it: most checks write none.
class EntityName {
 public:
  explicit EntityName(const CEntity* e) : cls_(e ? e->GetClassName() : nullptr), id_(e ? e->GetID() : 0) {}
  std::string str() const {
    if (!cls_) return "NULL";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s(%d)", cls_, id_);
    return buffer;
  }

 private:
  const char* cls_;
  int32_t id_;
};

bool IsOfClass(const CEntity* e, const EntityClass& cls) { return e && e->GetClass() == &cls; }

// The start and end vertices of a use, null while it has no edge.
CVertex* StartOf(const CEdgeUse* u) {
  const CEdge* e = u->GetEdge();
  return e ? (u->IsEdgeReversed() ? e->GetEndVertex() : e->GetStartVertex()) : nullptr;
}
CVertex* EndOf(const CEdgeUse* u) {
  const CEdge* e = u->GetEdge();
  return e ? (u->IsEdgeReversed() ? e->GetStartVertex() : e->GetEndVertex()) : nullptr;
}

int CheckEntityBase(CEntity* e, ValidityMessage* m) {
  if (!e) {
    m->Append(u8"CEntity指向NULL指针\n");
    return m->SetEntityResult(nullptr, kCorrupt);
  }
  if (int recorded = m->FindEntityResult(e); recorded != -1) return recorded;
  if (e->HasDeleted()) {
    // The template has room for 32 bits of the address: its low half.
    m->Append(u8"CEntity 0x%x 的ID(%d)错误. 大概是已经被删除的\n",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(e)), e->GetID());
    return m->SetEntityResult(e, kCorrupt);
  }
  return m->SetEntityResult(e, kValid);
}

int CheckDrawingElementBase(CDrawingElement* e, ValidityMessage* m) {
  if (int recorded = m->FindEntityResult(e); recorded != -1) return recorded;
  if (int base = CheckEntityBase(e, m)) return base;
  CComponent* parent = e->GetParentComponent();
  if (parent && !parent->IsDerived(kTypeEntity)) {
    m->Append(u8"%s的parent不是一个CEntity\n", Name(e).c_str());
    return m->SetEntityResult(e, kCorrupt);
  }
  return kValid;
}

// The outcome of one entity's own rules: a rule either ends the check with
// code 2 or 3 (Stop), or leaves a defect repaired or not.
class Outcome {
 public:
  Outcome(CEntity* e, int level, ValidityMessage* m) : e_(e), level_(level), m_(m) {}

  // In repair mode writes "- fixed" and records `changed` before the caller
  // writes it; otherwise counts an unrepaired defect. True when repairing.
  bool Repair(CEntity* changed) {
    if (!m_->TestFix(level_)) {
      unrepaired_ = true;
      return false;
    }
    if (changed) RecordChange(changed);
    return true;
  }
  // A repairable defect whose repair happens later (or needs no write).
  bool Repair() { return Repair(nullptr); }

  int Stop(int code) { return m_->SetEntityResult(e_, code); }

  // Takes a dependency's result: its 2 or 3 ends this check (the result is
  // returned), its 1 counts as an unrepaired defect; returns 0 to go on.
  int Absorb(int code) {
    if (code >= kBroken) return Stop(code);
    if (code == kRepairable) unrepaired_ = true;
    return kValid;
  }

  int Finish() { return m_->SetEntityResult(e_, unrepaired_ ? kRepairable : kValid); }

 private:
  CEntity* e_;
  int level_;
  ValidityMessage* m_;
  bool unrepaired_ = false;
};

// Steps every class check runs before its own rules. Returns true when the
// check ends here, with the result in `code`.
template <class T>
bool CheckFrame(T* e, const EntityClass& cls, ValidityMessage* m, int& code) {
  if ((code = m->FindEntityResult(e)) != -1) return true;
  if (e->GetClass() != &cls) {
    m->Append(u8"Entity(%d)应该是一个%s\n", e->GetID(), cls.className);
    code = kCorrupt;
    return true;
  }
  if constexpr (std::is_base_of_v<CDrawingElement, T>)
    code = CheckDrawingElementBase(e, m);
  else
    code = CheckEntityBase(e, m);
  return code != kValid;
}

int CheckVertex(CVertex* v, int level, ValidityMessage* m) {
  int code;
  if (CheckFrame(v, kVertexClass, m, code)) return code;
  Outcome out(v, level, m);
  const EntityName name(v);

  // Vertices belong to no component list.
  if (v->GetParentComponent()) {
    m->Append(u8"%s的parent是NULL指针", name.str().c_str());
    if (out.Repair(v)) v->SetParentComponent(nullptr);
  }
  const CVector3D& p = v->position;
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
    m->Append(u8"%s的position不正确", name.str().c_str());
    if (out.Repair(v)) v->position = CVector3D(0, 0, 0);
  }

  // Entries to drop, removed once the scans are over.
  std::vector<CEdge*> drop;
  const int count = v->GetEdgeCount();
  for (int i = 0; i < count; ++i) {
    CEdge* e = v->GetEdgeByIndex(i);
    if (!e || e->Type() != kTypeEdge) {
      m->Append(u8"%s连接的Edge不是一个CEdge\n", name.str().c_str());
      return out.Stop(kCorrupt);
    }
    if (!e->HasVertex(v)) {
      m->Append(u8"%s连接的%s并没有指向自己\n", name.str().c_str(), Name(e).c_str());
      if (out.Repair()) drop.push_back(e);
    }
  }
  // One report and one removal per repeated entry, so one occurrence stays.
  for (int j = 1; j < count; ++j) {
    CEdge* later = v->GetEdgeByIndex(j);
    for (int i = 0; i < j; ++i) {
      if (v->GetEdgeByIndex(i) != later) continue;
      m->Append(u8"%s的%s引用多次", name.str().c_str(), Name(later).c_str());
      if (out.Repair()) drop.push_back(later);
      break;
    }
  }
  for (CEdge* e : drop) v->RemoveEdge(e);
  return out.Finish();
}

CheckTask CheckEdge(CEdge* edge, int level, ValidityMessage* m) {
  int code;
  if (CheckFrame(edge, kEdgeClass, m, code)) co_return code;
  Outcome out(edge, level, m);
  const EntityName name(edge);

  CVertex* start = edge->GetStartVertex();
  CVertex* end = edge->GetEndVertex();
  if (!start || !end) {
    m->Append(u8"%s的start_vertex/end_vertex是NULL指针\n", name.str().c_str());
    co_return out.Stop(kBroken);
  }
  for (CVertex* v : {start, end}) {
    // Both ends report under the start vertex's template.
    if (v->Type() != kTypeVertex) {
      m->Append(u8"%s的start_vertex不是CVertex\n", name.str().c_str());
      co_return out.Stop(kCorrupt);
    }
    if (int stop = out.Absorb(co_await CheckAny(v, level, m))) co_return stop;
  }
  if (start == end || start->position.IsEqul(end->position)) {
    m->Append(u8"%s的start_vertex和end_vertex指向同一个顶点\n", name.str().c_str());
    co_return out.Stop(kBroken);
  }
  if (!start->HasEdge(edge)) {
    m->Append(u8"%s的start_vertex%s并没有指向自己", name.str().c_str(), Name(start).c_str());
    if (out.Repair(edge)) start->AddEdge(edge, false);
  }
  if (!end->HasEdge(edge)) {
    m->Append(u8"%s的end_vertex%s并没有指向自己", name.str().c_str(), Name(end).c_str());
    if (out.Repair(edge)) end->AddEdge(edge, false);
  }

  if (CCurve* curve = edge->GetCurve()) {
    if (!curve->TestDerivedClass(&kCurveClass)) {
      m->Append(u8"%s所指向的curve不正确", name.str().c_str());
      if (out.Repair(edge)) edge->ClearCurve();
    }
    if (int stop = out.Absorb(co_await CheckAny(curve, level, m))) co_return stop;
  }

  // The partner ring, bounded like a loop's cycle in case it never comes back to the head.
  if (CEdgeUse* head = edge->GetEdgeUseHead()) {
    CEdgeUse* use = head;
    int steps = 0;
    do {
      if (!IsOfClass(use, kEdgeUseClass)) {
        m->Append(u8"%s的EdgeUse不是一个CEdgeUse类\n", name.str().c_str());
        m->SetEntityResult(use, kCorrupt);
        co_return out.Stop(kCorrupt);
      }
      if (int stop = out.Absorb(co_await CheckAny(use, level, m))) co_return stop;
      if (use->GetEdge() != edge) {
        m->Append(u8"%s的EdgeUse(%s)不正确\n", name.str().c_str(), Name(use).c_str());
        m->SetEntityResult(use, kCorrupt);
        co_return out.Stop(kCorrupt);
      }
      use = use->Partner();
    } while (use != head && ++steps < CLoop::MAX_CLOOP_EDGES);
  }
  co_return out.Finish();
}

CheckTask CheckEdgeUse(CEdgeUse* use, int level, ValidityMessage* m) {
  int code;
  if (CheckFrame(use, kEdgeUseClass, m, code)) co_return code;
  Outcome out(use, level, m);
  const EntityName name(use);

  if (!IsOfClass(use->GetEdge(), kEdgeClass)) {
    m->Append(u8"%s指向的edge不正确\n", name.str().c_str());
    co_return out.Stop(kCorrupt);
  }
  if (!IsOfClass(use->GetParentLoop(), kLoopClass)) {
    m->Append(u8"%s所属的CLoop不正确\n", name.str().c_str());
    co_return out.Stop(kCorrupt);
  }
  if (int stop = out.Absorb(co_await CheckAny(use->GetParentLoop(), level, m))) co_return stop;
  if (!IsOfClass(use->Prev(), kEdgeUseClass) || !IsOfClass(use->Next(), kEdgeUseClass)) {
    m->Append(u8"%s的prev/next EdgeUse不正确\n", name.str().c_str());
    co_return out.Stop(kCorrupt);
  }
  if (int stop = out.Absorb(co_await CheckAny(use->Prev(), level, m))) co_return stop;
  if (int stop = out.Absorb(co_await CheckAny(use->Next(), level, m))) co_return stop;
  if (!IsOfClass(use->Partner(), kEdgeUseClass)) {
    m->Append(u8"%s的partner不正确\n", name.str().c_str());
    co_return out.Stop(kCorrupt);
  }
  if (int stop = out.Absorb(co_await CheckAny(use->Partner(), level, m))) co_return stop;
  co_return out.Finish();
}

CheckTask CheckLoop(CLoop* loop, int level, ValidityMessage* m) {
  int code;
  if (CheckFrame(loop, kLoopClass, m, code)) co_return code;
  Outcome out(loop, level, m);
  const EntityName name(loop);

  CFace* face = loop->GetParentFace();
  if (!IsOfClass(face, kFaceClass)) {
    m->Append(u8"%s不是一个CFace\n", name.str().c_str());
    co_return out.Stop(kCorrupt);
  }
  const std::string faceName = Name(face);
  // Loops belong to no component list.
  if (loop->GetParentComponent()) {
    m->Append(u8"%s的parent是NULL指针", name.str().c_str());
    if (out.Repair(loop)) loop->SetParentComponent(nullptr);
  }
  CEdgeUse* head = loop->GetEdgeUseHead();
  if (!IsOfClass(head, kEdgeUseClass)) {
    m->Append(u8"%s的head_edgeuse不是一个CEdgeUse\n", name.str().c_str());
    m->SetEntityResult(head, kCorrupt);
    co_return out.Stop(kCorrupt);
  }
  if (int stop = out.Absorb(co_await CheckAny(head, level, m))) co_return stop;

  const int count = loop->GetEdgeCountSafe();
  if (count < 3) {
    m->Append(u8"%s的%s少于3个边\n", faceName.c_str(), name.str().c_str());
    co_return out.Stop(kBroken);
  }
  if (count >= CLoop::MAX_CLOOP_EDGES) {
    m->Append(u8"%s的%s边数大于MAX_CLOOP_EDGES\n", faceName.c_str(), name.str().c_str());
    m->Append(u8"\t 这大概是由于循环引用引起的\n");
    co_return out.Stop(kBroken);
  }

  CEdgeUse* previous = nullptr;
  CEdgeUse* use = head;
  for (int i = 0; i < count; ++i, previous = use, use = use->Next()) {
    if (!IsOfClass(use, kEdgeUseClass)) {
      m->Append(u8"%s的一个edge_use不是一个CEdgeUse\n", name.str().c_str());
      m->SetEntityResult(use, kCorrupt);
      co_return out.Stop(kCorrupt);
    }
    if (int stop = out.Absorb(co_await CheckAny(use, level, m))) co_return stop;
    if (use->GetParentLoop() != loop) {
      m->Append(u8"%s的%s包含一个错的EdgeUse (%s)\n", faceName.c_str(), name.str().c_str(), Name(use).c_str());
      co_return out.Stop(kBroken);
    }
    if (previous && StartOf(use) != EndOf(previous)) {
      m->Append(u8"%s的%s跟上一个的没有首尾相连\n", name.str().c_str(), Name(use).c_str());
      co_return out.Stop(kBroken);
    }
    CEdge* edge = use->GetEdge();
    if (!IsOfClass(edge, kEdgeClass)) {
      m->Append(u8"%s的%s不是一个CEdge\n", Name(edge).c_str(), name.str().c_str());
      co_return out.Stop(kCorrupt);
    }
    if (int stop = out.Absorb(co_await CheckAny(edge, level, m))) co_return stop;
    if (edge->GetParentComponent() != face->GetParentComponent()) {
      m->Append(u8"%s的parent和Face的parent不一致", Name(edge).c_str());
      if (out.Repair(edge)) edge->SetParentComponent(face->GetParentComponent());
    }
  }
  if (StartOf(head) != EndOf(previous)) {
    m->Append(u8"%s的%s没有形成闭环\n", faceName.c_str(), name.str().c_str());
    co_return out.Stop(kBroken);
  }
  co_return out.Finish();
}

CheckTask CheckFace(CFace* face, int level, ValidityMessage* m) {
  int code;
  if (CheckFrame(face, kFaceClass, m, code)) co_return code;
  Outcome out(face, level, m);
  const EntityName name(face);

  CLoop* outer = face->GetNumLoops() > 0 ? face->GetLoop(0) : nullptr;
  if (!outer) {
    m->Append(u8"%s的outer_loop不正确\n", name.str().c_str());
    co_return out.Stop(kBroken);
  }
  if (!IsOfClass(outer, kLoopClass)) {
    m->Append(u8"%s的outer_loop不正确\n", name.str().c_str());
    m->SetEntityResult(outer, kCorrupt);
    co_return out.Stop(kCorrupt);
  }
  if (!outer->IsOuterLoop()) {
    m->Append(u8"%s的outer_loop不正确\n", name.str().c_str());
    m->SetEntityResult(outer, kBroken);
    co_return out.Stop(kBroken);
  }

  for (int i = 0; i < face->GetNumLoops(); ++i) {
    CLoop* loop = face->GetLoop(i);
    if (!IsOfClass(loop, kLoopClass)) {
      m->Append(u8"%s的第%d个Loop不是一个CLoop\n", name.str().c_str(), i);
      m->SetEntityResult(loop, kCorrupt);
      co_return out.Stop(kCorrupt);
    }
    if (co_await CheckAny(loop, level, m) != kValid) {
      if (i == 0) {
        m->Append(u8"%s的第%d个Loop不正确\n", name.str().c_str(), i);
        co_return out.Stop(kBroken);
      }
      // A broken hole leaves the face usable: the face reports it as repairable.
      m->Append(u8"%s的第%d个Loop不是一个inner_loop\n", name.str().c_str(), i);
      out.Repair();
    }
    if (loop->GetParentFace() != face) {
      m->Append(u8"%s没有指向%s", Name(loop).c_str(), name.str().c_str());
      if (out.Repair(loop)) loop->SetParentFace(face);
    }
  }
  co_return out.Finish();
}

CheckTask CheckCurve(CCurve* curve, int level, ValidityMessage* m) {
  int code;
  if (CheckFrame(curve, kCurveClass, m, code)) co_return code;
  Outcome out(curve, level, m);
  const EntityName name(curve);

  CEdge* first = curve->GetFirstEdge();
  CEdge* last = curve->GetLastEdge();
  if (!first || !last) {
    m->Append(u8"%s的start/end是NULL指针\n", name.str().c_str());
    co_return out.Stop(kCorrupt);
  }
  if (first->Type() != kTypeEdge || last->Type() != kTypeEdge) {
    m->Append(u8"%s的start/end类型不对\n", name.str().c_str());
    co_return out.Stop(kCorrupt);
  }
  if (first->GetCurve() != curve) {
    m->Append(u8"%s的start/end并不指向curve\n", name.str().c_str());
    co_return out.Stop(kCorrupt);
  }
  if (int stop = out.Absorb(co_await CheckAny(first, level, m))) co_return stop;
  if (int stop = out.Absorb(co_await CheckAny(last, level, m))) co_return stop;
  if (!curve->GetParentComponent()) {
    m->Append(u8"%s的Parent是NULL指针\n", name.str().c_str());
    co_return out.Stop(kCorrupt);
  }
  if (curve->GetParentComponent() != first->GetParentComponent()) {
    m->Append(u8"%s的Parent和edge的Parent不同t\n", name.str().c_str());
    co_return out.Stop(kCorrupt);
  }
  CVertex* firstVertex = curve->GetFirstVertex();
  CVertex* lastVertex = curve->GetLastVertex();
  if (!firstVertex || !lastVertex) {
    m->Append(u8"%s的start/end Vertex是NULL空指针\n", name.str().c_str());
    co_return out.Stop(kCorrupt);
  }
  const std::vector<CEdge*> chain = curve->GetEdges();
  if (static_cast<int>(chain.size()) != curve->GetCurveEdgeCount()) {
    m->Append(u8"%s的num_edges不正确\n", name.str().c_str());
    co_return out.Stop(kCorrupt);
  }

  std::vector<const CVertex*> seen;
  for (const CEdge* e : chain) {
    for (const CVertex* v : {e->GetStartVertex(), e->GetEndVertex()}) {
      if (!v || std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
      seen.push_back(v);
      int mine = 0;
      for (int i = 0; i < v->GetEdgeCount(); ++i) {
        const CEdge* at = v->GetEdgeByIndex(i);
        if (at && at->GetCurve() == curve) ++mine;
      }
      if (mine > 2) {
        m->Append(u8"%s的连接有问题(mine_count>2)\n", name.str().c_str());
        co_return out.Stop(kCorrupt);
      }
      if (curve->NeedsSplitAt(v)) {
        m->Append(u8"%s的连接有问题(check_vertex_error)\n", name.str().c_str());
        co_return out.Stop(kCorrupt);
      }
    }
  }
  if (int stop = out.Absorb(co_await CheckAny(firstVertex, level, m))) co_return stop;
  if (int stop = out.Absorb(co_await CheckAny(lastVertex, level, m))) co_return stop;
  co_return out.Finish();
}

// Components and definitions have no base check: each member is checked in
// list order; the first corrupt member stops the scan, members broken beyond
// repair leave the component (they are not deleted).
CheckTask CheckComponent(CComponent* component, int level, ValidityMessage* m) {
  if (int recorded = m->FindEntityResult(component); recorded != -1) co_return recorded;
  int result = kValid;
  std::vector<CEntity*> dropped;
  for (int i = 0; i < component->getNumEntities(); ++i) {
    CEntity* e = component->getEntity(i);
    const int code = co_await CheckAny(e, level, m);
    if (code == kCorrupt) {
      result = kCorrupt;
      dropped.clear();
      break;
    }
    if (code == kBroken) {
      m->Append(u8"将删除 Entity%d\n", e->GetID());
      dropped.push_back(e);
    } else if (code == kRepairable) {
      result = kRepairable;
    }
  }
  for (CEntity* e : dropped) component->RemoveEntity(e);
  co_return m->SetEntityResult(component, result);
}

// The check of an entity's dynamic class.
CheckTask CheckAny(CEntity* e, int level, ValidityMessage* m) {
  if (!e) co_return CheckEntityBase(e, m);
  // The topology classes have no subclasses: their type number decides.
  switch (e->Type()) {
    case kTypeVertex: co_return CheckVertex(static_cast<CVertex*>(e), level, m);
    case kTypeEdge: co_return co_await CheckEdge(static_cast<CEdge*>(e), level, m);
    case kTypeEdgeUse: co_return co_await CheckEdgeUse(static_cast<CEdgeUse*>(e), level, m);
    case kTypeLoop: co_return co_await CheckLoop(static_cast<CLoop*>(e), level, m);
    case kTypeFace: co_return co_await CheckFace(static_cast<CFace*>(e), level, m);
    default: break;
  }
  if (auto* curve = dynamic_cast<CCurve*>(e)) co_return co_await CheckCurve(curve, level, m);
  if (auto* component = dynamic_cast<CComponent*>(e)) co_return co_await CheckComponent(component, level, m);
  // Guide lines, instances (whose definition is not entered) and other drawing
  // elements get the drawing-element base; everything else the entity base.
  if (auto* element = dynamic_cast<CDrawingElement*>(e)) co_return CheckDrawingElementBase(element, m);
  co_return CheckEntityBase(e, m);
}

}  // namespace

int CEntity::CheckValidity(int level, ValidityMessage* message) { return CheckTask::Run(CheckAny(this, level, message)); }
