// A page's part in the station actions: the routines of the page contract
// that the footer's Read Kelvane and Program Kelvane, and the page's own
// Read and Program buttons, run.  Each routine gets the running Action: its
// firmware version, its bar to step, and Fail/Abort to end it.
//
// Read Kelvane:    Announce(true, true) and Read of all in read order;
//                  Decode of all in decode order; Show of all in show order
//                  (also after a failure).
// Program Kelvane: Announce(false, false) and (true, false) of all;
//                  Validate of all, then ConfirmProgram of all; Program in
//                  program order; Verify in verify order; the restart.
// A page's own buttons run the same routines of its part alone, and
// AfterProgram after a successful verification.
#pragma once

#include "core/stationdata.h"
#include "pages/flow/action.h"

namespace kelvane {

// Where a part comes in each phase of the footer's actions (lower first):
// the installation's parts are not taken in one fixed order - the
// connector list, for one, is decoded before the pages that read it.
struct PartRanks {
  int read;
  int decode;
  int program;
  int verify;
  int show;
};

class StationPart {
 public:
  virtual ~StationPart() = default;

  virtual PartRanks Ranks() const = 0;
  // Steps the part takes on the footer's bar by itself, besides the one
  // after its decoding (reading) and the ones before its programming and
  // after its verification (programming): one per connector entry, say.
  virtual int InnerSteps() const { return 0; }

  // The progress routine: announces the frames of the transfers to come
  // (readwrite: reading; readsettings: also the areas only ever read).
  virtual void Announce(Action& a, bool readwrite, bool readsettings) = 0;
  // The read routine: appends one line per area; a failure ends the action
  // with the page's text.
  virtual void Read(Action& a, StationData& data) = 0;
  // MemDataFromStation: the lines into the page's store.
  virtual void Decode(Action& a, const StationData& data) = 0;
  // MemDataFromUI: the controls into the store; a refusal (the page has
  // shown its message) ends the action silently.
  virtual void Validate(Action& a) = 0;
  // A question before anything is written; No ends the action silently.
  virtual void ConfirmProgram(Action&) {}
  // MemDataToStation and the program routine.
  virtual void Program(Action& a, StationData& data) = 0;
  // The verify routine: reads back and compares.
  virtual void Verify(Action& a, const StationData& data) = 0;
  // The page's own Program button only: its steps after the verification.
  virtual void AfterProgram(Action&) {}
  // MemDataToUI: the store into the controls.
  virtual void Show(int swVersion) = 0;
};

}  // namespace kelvane
