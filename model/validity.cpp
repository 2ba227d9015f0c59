// The validity check: every entity verifies the links of its part of the
// boundary representation, reports each defect into a ValidityMessage, mends
// the defects that have a local fix when asked to (level 1), and returns a
// result code (ValidityCode). A component drops the members that cannot be kept.
//
// Every check runs in the same frame (CheckFrame): a recorded result is
// returned at once; the base check records 0 for a sound entity before the
// class's own rules run, so a check that comes back to an entity still being
// checked (edge use -> loop -> edge use ...) stops there.
//
// A result of 2 travels only from an entity to what contains it: an edge to
// the loops that use it, a use to its loop, a loop to its face (a face whose
// outer loop is broken is broken; a broken hole is repairable), an edge to
// its curve and back (an edge stays on the curve it names). Checks also walk
// to neighbours (an edge's uses, a use's partner and its neighbours along the
// loop) and report what they find there, but a neighbour's 2 does not
// condemn the entity that reached it: the neighbour goes with its own
// containers. So what a component drops does not depend on the order in
// which the checks meet the model.

#include "model/validity.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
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
#include "base/note_owners.h"
#include "entities/recording.h"
#include "entities/vertex.h"
#include "model/check_tracker.h"
#include "model/component.h"
#include "rules/entity_rules.h"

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
  if (!overflow_.empty())
    if (auto it = overflow_.find(e); it != overflow_.end()) return it->second;
  if (cleanTop_ && check_tracker::Quiet() && check_tracker::PassSerial() == cleanPass_ &&
      check_tracker::Reaches(cleanTop_, e))
    return kValid;
  return -1;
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

// "CEdge(42)": the name of an entity in messages.
std::string Name(const CEntity* e) {
  if (!e) return "NULL";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s(%d)", e->GetClassName(), e->GetID());
  return buffer;
}

// The name of an entity as it was when taken (a repair may change the
// identifier later), formatted only when a message needs it: most checks
// write none.
class EntityName {
 public:
  EntityName() = default;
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

// The check trusts its links: every entity it reaches is allocated.
constexpr rules::Trusted kTrusted;
using rules::Defect;

bool IsOfClass(const CEntity* e, const EntityClass& cls) { return rules::OfClass(e, cls, kTrusted); }

int CheckEntityBase(CEntity* e, ValidityMessage* m) {
  if (!e) {
    m->Append(u8"CEntity指向NULL指针\n");
    return m->SetEntityResult(nullptr, kCorrupt);
  }
  if (int recorded = m->FindEntityResult(e); recorded != -1) return recorded;
  if (rules::Deleted(e)) {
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
  if (!rules::ParentIsEntity(parent, kTrusted)) {
    m->Append(u8"%s的parent不是一个CEntity\n", Name(e).c_str());
    return m->SetEntityResult(e, kCorrupt);
  }
  return kValid;
}

// The outcome of one entity's own rules: a rule either ends the check with
// code 2 or 3 (Stop), or leaves a defect repaired or not. `unrepaired` is
// where the check keeps that between its steps.
class Outcome {
 public:
  Outcome(CEntity* e, int level, ValidityMessage* m, bool& unrepaired)
      : e_(e), level_(level), m_(m), unrepaired_(unrepaired) {}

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

  // Takes the result of a dependency that this entity cannot be kept
  // without (the entity contains it or is held by it): its 2 or 3 ends this
  // check (the result is returned), its 1 counts as an unrepaired defect;
  // returns 0 to go on.
  int Absorb(int code) {
    if (code >= kBroken) return Stop(code);
    if (code == kRepairable) unrepaired_ = true;
    return kValid;
  }

  // Takes the result of a neighbour: an entity reached through a link that
  // does not make this one part of it (an edge's uses, a use's partner and
  // its neighbours along the loop). A neighbour broken beyond repair goes
  // with whatever contains it and leaves this entity standing: otherwise one
  // defect would condemn every entity whose check happened to reach it
  // before its result was recorded, across the whole connected surface.
  // Corrupt links still end the check; a 1 still counts as unrepaired.
  int AbsorbNeighbour(int code) { return Absorb(code == kBroken ? kValid : code); }

  int Finish() { return m_->SetEntityResult(e_, unrepaired_ ? kRepairable : kValid); }

 private:
  CEntity* e_;
  int level_;
  ValidityMessage* m_;
  bool& unrepaired_;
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

// A vertex check needs no other entity's result: it runs at once.
int CheckVertex(CVertex* v, int level, ValidityMessage* m) {
  int code;
  if (CheckFrame(v, kVertexClass, m, code)) return code;
  bool unrepaired = false;
  Outcome out(v, level, m, unrepaired);
  const EntityName name(v);

  // Entries to drop, removed once the rules are read.
  std::vector<CEdge*> drop;
  bool corrupt = false;
  rules::ForEachVertexDefect(v, kTrusted, [&](Defect defect, CEdge* e) {
    switch (defect) {
      case Defect::kVertexListed:  // vertices belong to no component list
        m->Append(u8"%s的parent是NULL指针", name.str().c_str());
        if (out.Repair(v)) v->SetParentComponent(nullptr);
        break;
      case Defect::kVertexPosition:
        m->Append(u8"%s的position不正确", name.str().c_str());
        if (out.Repair(v)) v->position = CVector3D(0, 0, 0);
        break;
      case Defect::kVertexEdgeNotEdge:
        m->Append(u8"%s连接的Edge不是一个CEdge\n", name.str().c_str());
        corrupt = true;
        break;
      case Defect::kVertexEdgeNotMirrored:
        m->Append(u8"%s连接的%s并没有指向自己\n", name.str().c_str(), Name(e).c_str());
        if (out.Repair()) drop.push_back(e);
        break;
      case Defect::kVertexEdgeRepeated:  // one report and one removal per repeat: one entry stays
        m->Append(u8"%s的%s引用多次", name.str().c_str(), Name(e).c_str());
        if (out.Repair()) drop.push_back(e);
        break;
      default:
        break;
    }
    return false;
  });
  if (corrupt) return out.Stop(kCorrupt);
  for (CEdge* e : drop) v->RemoveEdge(e);
  return out.Finish();
}

// The checks that wait for other entities' results. The checks nest as deeply
// as the structure they walk (an edge use checks its partner, whose loop
// checks its uses, and so on across a whole surface), far deeper than the
// machine stack allows on large models; so none calls another. Each is a
// state machine over a CheckState instead, and the checks under way form an
// explicit stack of those (CheckStack), which Checker runs.
enum class CheckKind : uint8_t { kEdge, kEdgeUse, kLoop, kFace, kCurve, kComponent };

// What each kind of check keeps between its steps, besides CheckState's
// common fields: the locals that live across a wait.
struct EdgeState {
  CVertex* start;
  CVertex* end;
  CEdgeUse* head;  // of the partner ring
  CEdgeUse* use;
  int steps;
};
struct LoopState {
  CFace* face;
  EntityName faceName;
  CEdgeUse* head;
  CEdgeUse* previous;
  CEdgeUse* use;
  CEdge* edge;
  int count;
};
struct FaceState {
  CLoop* loop;
};
struct CurveState {
  CEdge* first;
  CEdge* last;
  CVertex* firstVertex;
  CVertex* lastVertex;
};
struct ComponentState {
  CEntity* member;
  size_t firstDropped;  // where this component's entries in Checker::dropped_ begin
  int result;
};

// A check under way. It waits for a dependency by naming the step to resume
// at and the entity to check (Await); it is then resumed there with that
// entity's result.
struct CheckState {
  CheckState() = default;
  CheckState(CheckKind kind, CEntity* e) : entity(e), name(e), kind(kind) {}

  CEntity* entity;
  EntityName name;  // as when the check began
  CheckKind kind;
  uint8_t step = 0;  // where the check resumes; each kind numbers its own, from 0
  bool unrepaired = false;
  int i = 0;  // the counter of the loop under way
  union {
    EdgeState edge;
    LoopState loop;
    FaceState face;
    CurveState curve;
    ComponentState component;
  };
};

// The checks under way on a thread, innermost last, in blocks that never
// move: the stack grows without copying what it holds (a vector would copy it
// all, and hold it twice meanwhile, when it grows), and a state stays where it
// is while checks above it come and go. The first block stays for the next
// checks, so that most allocate nothing.
class CheckStack {
 public:
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  CheckState& back() { return At(size_ - 1); }
  void push(CheckKind kind, CEntity* e) {
    if (size_ == blocks_.size() * kBlockSize) blocks_.push_back(std::make_unique<CheckState[]>(kBlockSize));
    At(size_++) = CheckState(kind, e);
  }
  void pop() { --size_; }
  // Gives the blocks of a deep check back; only while the stack is empty.
  void Trim() {
    if (blocks_.size() > 1) blocks_.resize(1);
  }

 private:
  static constexpr size_t kBlockSize = 1024;
  CheckState& At(size_t i) { return blocks_[i / kBlockSize][i % kBlockSize]; }
  std::vector<std::unique_ptr<CheckState[]>> blocks_;
  size_t size_ = 0;
};

// How a step of a check ends: with the check's result, or waiting for the
// check of `dependency`.
struct Step {
  bool done;
  int code;
  CEntity* dependency;
};
Step Done(int code) { return {true, code, nullptr}; }
Step Await(CheckState& c, uint8_t resumeAt, CEntity* dependency) {
  c.step = resumeAt;
  return {false, 0, dependency};
}

// Runs one check with everything it depends on. A check waiting for a
// dependency stays on the thread's CheckStack while the dependency's check
// runs above it, and is then resumed with the result.
class Checker {
 public:
  Checker(int level, ValidityMessage* m) : level_(level), m_(m), checks_(ThreadChecks()) {}

  // The result of e's check. An exception inside a check would leave the
  // model half repaired: it ends the process instead.
  int Run(CEntity* e) noexcept {
    // A run started from inside a step (no step starts one today) works
    // above the states of the run it interrupts.
    const size_t base = checks_.size();
    int result = Start(e);
    while (checks_.size() > base) {
      const Step step = Resume(checks_.back(), result);
      if (step.done) {
        checks_.pop();
        result = step.code;  // for the waiting check, now last
      } else {
        result = Start(step.dependency);
      }
    }
    if (checks_.empty()) checks_.Trim();
    return result;
  }

 private:
  static CheckStack& ThreadChecks() {
    thread_local CheckStack checks;
    return checks;
  }

  // Starts the check of e's dynamic class. A check that needs no other
  // result (a vertex, a base check, a recorded result, a failed CheckFrame)
  // ends here with its result; any other is pushed, to run from its step 0
  // (what Start returns then goes unused).
  int Start(CEntity* e) {
    if (!e) return CheckEntityBase(e, m_);
    // The topology classes have no subclasses: their type number decides.
    switch (e->Type()) {
      case kTypeVertex: return CheckVertex(static_cast<CVertex*>(e), level_, m_);
      case kTypeEdge: return Push(static_cast<CEdge*>(e), kEdgeClass, CheckKind::kEdge);
      case kTypeEdgeUse: return Push(static_cast<CEdgeUse*>(e), kEdgeUseClass, CheckKind::kEdgeUse);
      case kTypeLoop: return Push(static_cast<CLoop*>(e), kLoopClass, CheckKind::kLoop);
      case kTypeFace: return Push(static_cast<CFace*>(e), kFaceClass, CheckKind::kFace);
      default: break;
    }
    if (auto* curve = dynamic_cast<CCurve*>(e)) return Push(curve, kCurveClass, CheckKind::kCurve);
    if (auto* component = dynamic_cast<CComponent*>(e)) {
      // Components and definitions have no base check.
      const int recorded = m_->FindEntityResult(component);
      if (recorded == -1) checks_.push(CheckKind::kComponent, component);
      return recorded;
    }
    // Guide lines, instances (whose definition is not entered) and other drawing
    // elements get the drawing-element base; everything else the entity base.
    if (auto* element = dynamic_cast<CDrawingElement*>(e)) return CheckDrawingElementBase(element, m_);
    return CheckEntityBase(e, m_);
  }

  template <class T>
  int Push(T* e, const EntityClass& cls, CheckKind kind) {
    int code;
    if (!CheckFrame(e, cls, m_, code)) checks_.push(kind, e);
    return code;
  }

  // Runs c from its current step; `got` is the result of the check it waited for.
  Step Resume(CheckState& c, int got) {
    switch (c.kind) {
      case CheckKind::kEdge: return CheckEdge(c, got);
      case CheckKind::kEdgeUse: return CheckEdgeUse(c, got);
      case CheckKind::kLoop: return CheckLoop(c, got);
      case CheckKind::kFace: return CheckFace(c, got);
      case CheckKind::kCurve: return CheckCurve(c, got);
      case CheckKind::kComponent: return CheckComponent(c, got);
    }
    std::terminate();  // not a kind
  }

  Outcome OutcomeOf(CheckState& c) { return Outcome(c.entity, level_, m_, c.unrepaired); }

  Step CheckEdge(CheckState& c, int got);
  Step CheckEdgeUse(CheckState& c, int got);
  Step CheckLoop(CheckState& c, int got);
  Step CheckFace(CheckState& c, int got);
  Step CheckCurve(CheckState& c, int got);
  Step CheckComponent(CheckState& c, int got);

  const int level_;
  ValidityMessage* const m_;
  CheckStack& checks_;
  // The members the components under way drop once their scans are over,
  // each component's after those of the components it is nested in.
  std::vector<CEntity*> dropped_;
};

// In the class checks below, a step ends by returning Done or Await; a loop
// goes back to its first step with `c.step = ...; continue`.

Step Checker::CheckEdge(CheckState& c, int got) {
  enum : uint8_t { kBegin, kVertex, kVertexChecked, kCurveChecked, kRing, kRingUse, kRingUseChecked };
  auto* edge = static_cast<CEdge*>(c.entity);
  EdgeState& s = c.edge;
  Outcome out = OutcomeOf(c);
  const EntityName& name = c.name;
  for (;;) {
    switch (c.step) {
      case kBegin:
        s.start = edge->GetStartVertex();
        s.end = edge->GetEndVertex();
        if (!rules::HasBothEnds(edge)) {
          m_->Append(u8"%s的start_vertex/end_vertex是NULL指针\n", name.str().c_str());
          return Done(out.Stop(kBroken));
        }
        c.i = 0;
        [[fallthrough]];
      case kVertex: {  // the start vertex, then the end vertex
        CVertex* v = c.i == 0 ? s.start : s.end;
        // Both ends report under the start vertex's template.
        if (!rules::IsVertexEnd(v, kTrusted)) {
          m_->Append(u8"%s的start_vertex不是CVertex\n", name.str().c_str());
          return Done(out.Stop(kCorrupt));
        }
        return Await(c, kVertexChecked, v);
      }
      case kVertexChecked:
        if (int stop = out.Absorb(got)) return Done(stop);
        if (++c.i < 2) {
          c.step = kVertex;
          continue;
        }
        if (rules::Degenerate(s.start, s.end)) {
          m_->Append(u8"%s的start_vertex和end_vertex指向同一个顶点\n", name.str().c_str());
          return Done(out.Stop(kBroken));
        }
        if (!s.start->HasEdge(edge)) {
          m_->Append(u8"%s的start_vertex%s并没有指向自己", name.str().c_str(), Name(s.start).c_str());
          if (out.Repair(edge)) s.start->AddEdge(edge, false);
        }
        if (!s.end->HasEdge(edge)) {
          m_->Append(u8"%s的end_vertex%s并没有指向自己", name.str().c_str(), Name(s.end).c_str());
          if (out.Repair(edge)) s.end->AddEdge(edge, false);
        }
        if (CCurve* curve = edge->GetCurve()) {
          if (!rules::CurveOfClass(curve, kTrusted)) {
            m_->Append(u8"%s所指向的curve不正确", name.str().c_str());
            if (out.Repair(edge)) edge->ClearCurve();
          }
          return Await(c, kCurveChecked, curve);
        }
        c.step = kRing;
        continue;
      case kCurveChecked:
        if (int stop = out.Absorb(got)) return Done(stop);
        [[fallthrough]];
      case kRing:
        // The partner ring, bounded like a loop's cycle in case it never comes back to the head.
        s.head = s.use = edge->GetEdgeUseHead();
        if (!s.head) return Done(out.Finish());
        s.steps = 0;
        [[fallthrough]];
      case kRingUse:
        if (!IsOfClass(s.use, kEdgeUseClass)) {
          m_->Append(u8"%s的EdgeUse不是一个CEdgeUse类\n", name.str().c_str());
          m_->SetEntityResult(s.use, kCorrupt);
          return Done(out.Stop(kCorrupt));
        }
        return Await(c, kRingUseChecked, s.use);
      case kRingUseChecked:
        if (int stop = out.AbsorbNeighbour(got)) return Done(stop);
        if (!rules::RunsAlong(s.use, edge)) {
          m_->Append(u8"%s的EdgeUse(%s)不正确\n", name.str().c_str(), Name(s.use).c_str());
          m_->SetEntityResult(s.use, kCorrupt);
          return Done(out.Stop(kCorrupt));
        }
        s.use = s.use->Partner();
        if (s.use != s.head && ++s.steps < CLoop::MAX_CLOOP_EDGES) {
          c.step = kRingUse;
          continue;
        }
        return Done(out.Finish());
    }
  }
}

Step Checker::CheckEdgeUse(CheckState& c, int got) {
  enum : uint8_t { kBegin, kLoopChecked, kPrevChecked, kNextChecked, kPartnerChecked };
  auto* use = static_cast<CEdgeUse*>(c.entity);
  Outcome out = OutcomeOf(c);
  const EntityName& name = c.name;
  switch (c.step) {
    case kBegin:
      if (!IsOfClass(use->GetEdge(), kEdgeClass)) {
        m_->Append(u8"%s指向的edge不正确\n", name.str().c_str());
        return Done(out.Stop(kCorrupt));
      }
      if (!IsOfClass(use->GetParentLoop(), kLoopClass)) {
        m_->Append(u8"%s所属的CLoop不正确\n", name.str().c_str());
        return Done(out.Stop(kCorrupt));
      }
      return Await(c, kLoopChecked, use->GetParentLoop());
    case kLoopChecked:
      if (int stop = out.Absorb(got)) return Done(stop);
      if (!IsOfClass(use->Prev(), kEdgeUseClass) || !IsOfClass(use->Next(), kEdgeUseClass)) {
        m_->Append(u8"%s的prev/next EdgeUse不正确\n", name.str().c_str());
        return Done(out.Stop(kCorrupt));
      }
      return Await(c, kPrevChecked, use->Prev());
    case kPrevChecked:
      if (int stop = out.AbsorbNeighbour(got)) return Done(stop);
      return Await(c, kNextChecked, use->Next());
    case kNextChecked:
      if (int stop = out.AbsorbNeighbour(got)) return Done(stop);
      if (!IsOfClass(use->Partner(), kEdgeUseClass)) {
        m_->Append(u8"%s的partner不正确\n", name.str().c_str());
        return Done(out.Stop(kCorrupt));
      }
      return Await(c, kPartnerChecked, use->Partner());
    case kPartnerChecked:
      if (int stop = out.AbsorbNeighbour(got)) return Done(stop);
      return Done(out.Finish());
  }
  std::terminate();  // not a step
}

Step Checker::CheckLoop(CheckState& c, int got) {
  enum : uint8_t { kBegin, kHeadChecked, kUse, kUseChecked, kEdgeChecked };
  auto* loop = static_cast<CLoop*>(c.entity);
  LoopState& s = c.loop;
  Outcome out = OutcomeOf(c);
  const EntityName& name = c.name;
  for (;;) {
    switch (c.step) {
      case kBegin:
        s.face = loop->GetParentFace();
        if (!IsOfClass(s.face, kFaceClass)) {
          m_->Append(u8"%s不是一个CFace\n", name.str().c_str());
          return Done(out.Stop(kCorrupt));
        }
        s.faceName = EntityName(s.face);
        // Loops belong to no component list.
        if (loop->GetParentComponent()) {
          m_->Append(u8"%s的parent是NULL指针", name.str().c_str());
          if (out.Repair(loop)) loop->SetParentComponent(nullptr);
        }
        s.head = loop->GetEdgeUseHead();
        if (!IsOfClass(s.head, kEdgeUseClass)) {
          m_->Append(u8"%s的head_edgeuse不是一个CEdgeUse\n", name.str().c_str());
          m_->SetEntityResult(s.head, kCorrupt);
          return Done(out.Stop(kCorrupt));
        }
        return Await(c, kHeadChecked, s.head);
      case kHeadChecked:
        if (int stop = out.Absorb(got)) return Done(stop);
        s.count = rules::CycleLength(loop, kTrusted);
        if (s.count < 3) {
          m_->Append(u8"%s的%s少于3个边\n", s.faceName.str().c_str(), name.str().c_str());
          return Done(out.Stop(kBroken));
        }
        if (s.count >= CLoop::MAX_CLOOP_EDGES) {
          m_->Append(u8"%s的%s边数大于MAX_CLOOP_EDGES\n", s.faceName.str().c_str(), name.str().c_str());
          m_->Append(u8"\t 这大概是由于循环引用引起的\n");
          return Done(out.Stop(kBroken));
        }
        c.i = 0;
        s.previous = nullptr;
        s.use = s.head;
        [[fallthrough]];
      case kUse:  // the c.i-th use after the head, for each of the count uses
        if (!IsOfClass(s.use, kEdgeUseClass)) {
          m_->Append(u8"%s的一个edge_use不是一个CEdgeUse\n", name.str().c_str());
          m_->SetEntityResult(s.use, kCorrupt);
          return Done(out.Stop(kCorrupt));
        }
        return Await(c, kUseChecked, s.use);
      case kUseChecked:
        if (int stop = out.Absorb(got)) return Done(stop);
        if (s.use->GetParentLoop() != loop) {
          m_->Append(u8"%s的%s包含一个错的EdgeUse (%s)\n", s.faceName.str().c_str(), name.str().c_str(),
                     Name(s.use).c_str());
          return Done(out.Stop(kBroken));
        }
        if (s.previous && !rules::Joined(s.previous, s.use)) {
          m_->Append(u8"%s的%s跟上一个的没有首尾相连\n", name.str().c_str(), Name(s.use).c_str());
          return Done(out.Stop(kBroken));
        }
        s.edge = s.use->GetEdge();
        if (!IsOfClass(s.edge, kEdgeClass)) {
          m_->Append(u8"%s的%s不是一个CEdge\n", Name(s.edge).c_str(), name.str().c_str());
          return Done(out.Stop(kCorrupt));
        }
        return Await(c, kEdgeChecked, s.edge);
      case kEdgeChecked:
        if (int stop = out.Absorb(got)) return Done(stop);
        // A face that no component holds (one a repair removed, whose loops
        // still share edges with the faces kept around it) gives its edges
        // no parent.
        if (!rules::ParentsAgree(s.face, s.edge)) {
          m_->Append(u8"%s的parent和Face的parent不一致", Name(s.edge).c_str());
          if (out.Repair(s.edge)) {
            // The component need not list the edge: it must not outlive it.
            s.edge->SetParentComponent(s.face->GetParentComponent());
            NoteLooseLink(s.edge);
          }
        }
        s.previous = s.use;
        s.use = s.use->Next();
        if (++c.i < s.count) {
          c.step = kUse;
          continue;
        }
        if (!rules::Joined(s.previous, s.head)) {
          m_->Append(u8"%s的%s没有形成闭环\n", s.faceName.str().c_str(), name.str().c_str());
          return Done(out.Stop(kBroken));
        }
        return Done(out.Finish());
    }
  }
}

Step Checker::CheckFace(CheckState& c, int got) {
  enum : uint8_t { kBegin, kLoop, kLoopChecked };
  auto* face = static_cast<CFace*>(c.entity);
  FaceState& s = c.face;
  Outcome out = OutcomeOf(c);
  const EntityName& name = c.name;
  for (;;) {
    switch (c.step) {
      case kBegin: {
        CLoop* outer = face->GetNumLoops() > 0 ? face->GetLoop(0) : nullptr;
        if (!outer) {
          m_->Append(u8"%s的outer_loop不正确\n", name.str().c_str());
          return Done(out.Stop(kBroken));
        }
        if (!IsOfClass(outer, kLoopClass)) {
          m_->Append(u8"%s的outer_loop不正确\n", name.str().c_str());
          m_->SetEntityResult(outer, kCorrupt);
          return Done(out.Stop(kCorrupt));
        }
        if (!outer->IsOuterLoop()) {
          m_->Append(u8"%s的outer_loop不正确\n", name.str().c_str());
          m_->SetEntityResult(outer, kBroken);
          return Done(out.Stop(kBroken));
        }
        c.i = 0;
      }
        [[fallthrough]];
      case kLoop:  // loop c.i, for each loop of the face
        s.loop = face->GetLoop(c.i);
        if (!IsOfClass(s.loop, kLoopClass)) {
          m_->Append(u8"%s的第%d个Loop不是一个CLoop\n", name.str().c_str(), c.i);
          m_->SetEntityResult(s.loop, kCorrupt);
          return Done(out.Stop(kCorrupt));
        }
        return Await(c, kLoopChecked, s.loop);
      case kLoopChecked:
        if (got != kValid) {
          if (c.i == 0) {
            m_->Append(u8"%s的第%d个Loop不正确\n", name.str().c_str(), c.i);
            return Done(out.Stop(kBroken));
          }
          // A broken hole leaves the face usable: the face reports it as repairable.
          m_->Append(u8"%s的第%d个Loop不是一个inner_loop\n", name.str().c_str(), c.i);
          out.Repair();
        }
        if (s.loop->GetParentFace() != face) {
          m_->Append(u8"%s没有指向%s", Name(s.loop).c_str(), name.str().c_str());
          if (out.Repair(s.loop)) s.loop->SetParentFace(face);
        }
        if (++c.i < face->GetNumLoops()) {
          c.step = kLoop;
          continue;
        }
        return Done(out.Finish());
    }
  }
}

Step Checker::CheckCurve(CheckState& c, int got) {
  enum : uint8_t { kBegin, kFirstChecked, kLastChecked, kFirstVertexChecked, kLastVertexChecked };
  auto* curve = static_cast<CCurve*>(c.entity);
  CurveState& s = c.curve;
  Outcome out = OutcomeOf(c);
  const EntityName& name = c.name;
  switch (c.step) {
    case kBegin:
      s.first = curve->GetFirstEdge();
      s.last = curve->GetLastEdge();
      if (!s.first || !s.last) {
        m_->Append(u8"%s的start/end是NULL指针\n", name.str().c_str());
        return Done(out.Stop(kCorrupt));
      }
      if (s.first->Type() != kTypeEdge || s.last->Type() != kTypeEdge) {
        m_->Append(u8"%s的start/end类型不对\n", name.str().c_str());
        return Done(out.Stop(kCorrupt));
      }
      if (s.first->GetCurve() != curve) {
        m_->Append(u8"%s的start/end并不指向curve\n", name.str().c_str());
        return Done(out.Stop(kCorrupt));
      }
      return Await(c, kFirstChecked, s.first);
    case kFirstChecked:
      if (int stop = out.Absorb(got)) return Done(stop);
      return Await(c, kLastChecked, s.last);
    case kLastChecked: {
      if (int stop = out.Absorb(got)) return Done(stop);
      if (!curve->GetParentComponent()) {
        m_->Append(u8"%s的Parent是NULL指针\n", name.str().c_str());
        return Done(out.Stop(kCorrupt));
      }
      if (curve->GetParentComponent() != s.first->GetParentComponent()) {
        m_->Append(u8"%s的Parent和edge的Parent不同t\n", name.str().c_str());
        return Done(out.Stop(kCorrupt));
      }
      s.firstVertex = curve->GetFirstVertex();
      s.lastVertex = curve->GetLastVertex();
      if (!s.firstVertex || !s.lastVertex) {
        m_->Append(u8"%s的start/end Vertex是NULL空指针\n", name.str().c_str());
        return Done(out.Stop(kCorrupt));
      }
      const std::vector<CEdge*> chain = curve->GetEdges();
      if (static_cast<int>(chain.size()) != curve->GetCurveEdgeCount()) {
        m_->Append(u8"%s的num_edges不正确\n", name.str().c_str());
        return Done(out.Stop(kCorrupt));
      }

      std::vector<const CVertex*> seen;
      for (const CEdge* e : chain) {
        for (const CVertex* v : {e->GetStartVertex(), e->GetEndVertex()}) {
          if (!v || std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
          seen.push_back(v);
          if (rules::CurveEdgesAt(curve, v) > 2) {
            m_->Append(u8"%s的连接有问题(mine_count>2)\n", name.str().c_str());
            return Done(out.Stop(kCorrupt));
          }
          if (curve->NeedsSplitAt(v)) {
            m_->Append(u8"%s的连接有问题(check_vertex_error)\n", name.str().c_str());
            return Done(out.Stop(kCorrupt));
          }
        }
      }
      return Await(c, kFirstVertexChecked, s.firstVertex);
    }
    case kFirstVertexChecked:
      if (int stop = out.Absorb(got)) return Done(stop);
      return Await(c, kLastVertexChecked, s.lastVertex);
    case kLastVertexChecked:
      if (int stop = out.Absorb(got)) return Done(stop);
      return Done(out.Finish());
  }
  std::terminate();  // not a step
}

// Components and definitions have no base check: each member is checked in
// list order; the first corrupt member stops the scan, members broken beyond
// repair leave the component (they are not deleted).
Step Checker::CheckComponent(CheckState& c, int got) {
  enum : uint8_t { kBegin, kMember, kMemberChecked, kEnd };
  auto* component = static_cast<CComponent*>(c.entity);
  ComponentState& s = c.component;
  for (;;) {
    switch (c.step) {
      case kBegin:
        s.result = kValid;
        s.firstDropped = dropped_.size();
        c.i = 0;
        [[fallthrough]];
      case kMember:  // member c.i, while there is one
        if (c.i >= component->getNumEntities()) {
          c.step = kEnd;
          continue;
        }
        s.member = component->getEntity(c.i);
        return Await(c, kMemberChecked, s.member);
      case kMemberChecked:
        if (got == kCorrupt) {
          s.result = kCorrupt;
          dropped_.resize(s.firstDropped);
          c.step = kEnd;
          continue;
        }
        if (got == kBroken) {
          m_->Append(u8"将删除 Entity%d\n", s.member->GetID());
          dropped_.push_back(s.member);
        } else if (got == kRepairable) {
          s.result = kRepairable;
        }
        ++c.i;
        c.step = kMember;
        continue;
      case kEnd:
        for (size_t k = s.firstDropped; k < dropped_.size(); ++k) component->RemoveEntity(dropped_[k]);
        dropped_.resize(s.firstDropped);
        return Done(m_->SetEntityResult(component, s.result));
    }
  }
}

}  // namespace

int CheckValidity(CEntity* e, int level, ValidityMessage* message) { return Checker(level, message).Run(e); }
