#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

class CEntity;

// Result codes of a validity check.
enum ValidityCode : int {
  kValid = 0,        // valid, or every defect found was repaired
  kRepairable = 1,   // a repairable defect was left unrepaired (report mode)
  kBroken = 2,       // broken beyond local repair; the component drops the entity
  kCorrupt = 3,      // wrong class, missing object or deleted entity
};

// The level argument of CheckValidity that asks for repairs; any other only reports.
constexpr int kRepairLevel = 1;

// Collects the results and the report of validity checks. Results stay
// recorded (and short-cut later checks of the same entity) for the message's life.
class ValidityMessage {
 public:
  ValidityMessage();
  ValidityMessage(const ValidityMessage&) = delete;
  ValidityMessage& operator=(const ValidityMessage&) = delete;
  // Announces the destruction, so that script references to the report retire.
  ~ValidityMessage();

  int error = 0;  // the highest result recorded so far

  bool UseMap() const { return true; }
  // Raises error to code when higher and records the entity's result (the
  // entity may be null); returns code.
  int SetEntityResult(const CEntity* e, int code);
  // The recorded result, or -1.
  int FindEntityResult(const CEntity* e) const;
  // In repair mode (level 1) notes the repair in the report and returns true.
  bool TestFix(int level);
  const std::wstring& GetErrorMessage() const { return text_; }

  // Appends a message built from a UTF-8 printf-style template; the result is
  // decoded to wide text, so the report does not depend on the process locale.
  void Append(const char8_t* format, ...);

  // Makes this (empty) report stand for a whole check of top that found
  // nothing, without visiting it: an entity without a recorded result reads
  // 0 when that check reaches it. Answered from the model as it is, so only
  // while nothing has changed since the check (serial `pass`); afterwards an
  // entity without a recorded result reads -1.
  void AnswerAsClean(const class CComponent* top, uint64_t pass) {
    cleanTop_ = top;
    cleanPass_ = pass;
  }

 private:
  // Results are noted in the entities themselves (a check of a large model
  // looks results up tens of times per face, and the entity is at hand),
  // stamped with this report's serial number. A result that does not fit a
  // note, or an entity whose note another live report holds, goes to
  // overflow_.
  static constexpr int kNoteBits = 4;
  const uint64_t serial_;
  int nullResult_ = -1;  // the result recorded for a null entity
  std::unordered_map<const CEntity*, int> overflow_;
  const CComponent* cleanTop_ = nullptr;
  uint64_t cleanPass_ = 0;
  std::wstring text_;
};

// Checks e's links (and, through its rules, what it contains), reporting into
// message and repairing what has a local fix when level is kRepairLevel;
// returns the result code.
int CheckValidity(CEntity* e, int level, ValidityMessage* message);
