/*
 * Implements the recording double and the recorded-before-write check. Every Record call appends
 * an Event in call order. RecordChangeEntity also stores the entity's dump, but emplace keeps only
 * the first one, so firstDump holds the state before any write. ExpectRecordedBeforeWrite dumps
 * the watched entities, runs the mutation while a ScopedRecording makes the manager active, then
 * compares each entity whose dump changed against what was recorded.
 */
#include "recording_double.h"

#include <gtest/gtest.h>

#include <algorithm>

RecordingUndoManager::~RecordingUndoManager() {
  for (CEntity* e : handedOver) e->DeleteThis();
}

void RecordingUndoManager::RecordDeleteEntity(CEntity* e) {
  events.push_back({Kind::kDelete, e});
  // The negated id marks the entity as taken over; handedOver keeps it allocated until the
  // destructor deletes it.
  e->NegativeID();
  handedOver.push_back(e);
}

void RecordingUndoManager::RecordChangeEntity(CEntity* e) {
  events.push_back({Kind::kChange, e});
  firstDump.emplace(e, Dump(e));
}

bool RecordingUndoManager::Reported(Kind kind, const CEntity* e) const {
  return std::any_of(events.begin(), events.end(), [&](const Event& ev) { return ev.kind == kind && ev.entity == e; });
}

int RecordingUndoManager::Count(Kind kind) const {
  return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const Event& ev) { return ev.kind == kind; }));
}

ScopedRecording::ScopedRecording(RecordingUndoManager& m) : manager(m), saved_(Active()) {
  Active().activeUndoManager = &manager;
  Active().recording = true;
}

// The whole saved active state is restored, including whichever manager and recording flag were
// there before.
ScopedRecording::~ScopedRecording() { Active() = saved_; }

std::unique_ptr<RecordingUndoManager> ExpectRecordedBeforeWrite(const std::vector<CEntity*>& watched,
                                                                const std::function<void()>& mutate) {
  std::vector<std::string> before;
  for (CEntity* e : watched) before.push_back(Dump(e));
  auto manager = std::make_unique<RecordingUndoManager>();
  {
    ScopedRecording rec(*manager);
    mutate();
  }
  for (size_t i = 0; i < watched.size(); ++i) {
    CEntity* e = watched[i];
    // An entity whose dump did not change needs no report, even if it was written and restored.
    if (Dump(e) == before[i]) continue;
    EXPECT_TRUE(manager->Changed(e)) << "written without being recorded: " << before[i];
    if (manager->Changed(e)) {
      EXPECT_EQ(manager->firstDump.at(e), before[i]) << "recorded after its first write";
    }
  }
  return manager;
}
