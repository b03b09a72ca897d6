/*
 * Gathers the non-null station parts of the host's models, keeping the models' tab order.
 */
#include "pages/flow/actionhost.h"

#include "pages/flow/pagemodel.h"
#include "pages/flow/stationpart.h"

namespace kelvane {

std::vector<StationPart*> ActionHost::Parts() const {
  std::vector<StationPart*> parts;
  for (PageModel* m : Models())
    if (StationPart* part = m->Part()) parts.push_back(part);
  return parts;
}

}  // namespace kelvane
