#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class CComponent;
class CEntity;

// The check at commit looks only at what changed.
//
// Checking the whole top component visits every entity, but its report is
// empty (and every result 0) exactly when every entity it reaches passes its
// own rules, each of which reads only the entity and its near neighbours. The
// tracker keeps, in each entity's marks, whether it passed its own rules and
// nothing they read has changed since (sound). Every write to an entity is
// preceded by NoteChange, which lists the entity, and the first time it changes
// after a check, every entity whose rules read it, found from its own links.
// ProveSound evaluates what is listed; an entity some of whose links cannot be
// found from their targets (a script's raw setter can leave such links) is
// watched: evaluated, with its neighbours, at every check until that mends.
//
// When anything evaluated fails its rules and the check can reach it (it is
// listed by a component, or a sound entity depends on it), the whole check
// runs as before, and so does the check after one whose report was not empty:
// reports, results and repairs are always those of the whole check. A
// curve's rules read its whole chain and the edges at the chain's vertices:
// a changed edge or vertex lists the curves that read it, and every edge on
// a curve depends on the curve (an index of the edges naming each curve,
// kept from the changed edges, finds them).


namespace check_tracker {

// Evaluates everything changed since the last call. True when no entity that
// the whole check of any component could reach fails its own rules, so that
// the whole check of a component whose last report was empty would report
// nothing again; false when the whole check must run.
bool ProveSound();

// Increases with every ProveSound; Quiet() is true while nothing has changed
// since the last one.
uint64_t PassSerial();
bool Quiet();

// Whether the whole check of top reaches e, in a model whose whole check would
// report nothing: e is listed by top or by a component it reaches, or e is a
// dependency of an entity that it reaches.
bool Reaches(const CComponent* top, const CEntity* e);

// Drops the destroyed entities from the lists of what is due (a released
// model leaves all of its entities there when it changed since its last check).
void ForgetDestroyed();

// Called at the start of every ProveSound, before anything is evaluated: the
// script binding marks the entities that scripts may have written behind the
// kernel's back.
void SetBeforeCheckHook(void (*hook)());

// Reads the entities written or made since the reader's last Read (or its
// construction), for structures kept beside the model that must follow every
// edit, undo and redo included (the spatial index of a component). While any
// reader lives, every write is logged; the log keeps what some reader has not
// read yet.
class ChangeFeedReader {
 public:
  ChangeFeedReader();
  ~ChangeFeedReader();
  ChangeFeedReader(const ChangeFeedReader&) = delete;
  ChangeFeedReader& operator=(const ChangeFeedReader&) = delete;
  // Calls visit for each entity still alive that was written since the last
  // Read (repeats possible, in order of writing). False when the reader fell
  // so far behind that entries were dropped: the caller must then assume
  // that anything may have changed.
  bool Read(const std::function<void(CEntity*)>& visit);

 private:
  friend struct FeedAccess;
  uint64_t cursor_ = 0;
  bool lost_ = false;
};

}  // namespace check_tracker
