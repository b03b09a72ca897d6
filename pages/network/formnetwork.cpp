#include "pages/network/formnetwork.h"

namespace kelvane {

TFormNetwork::TFormNetwork(PageHost& host, QWidget* parent) : TPage(host, QStringLiteral("Network"), parent) {
  MakeActionControls(nwk_Info_Label, Nwk_ProgressBar);
  Nwk_ProgressBar->hide();
  Box()->resize(726, 100);
}

namespace network {

void RegisterPage(PageRegistry& registry) {
  registry.Add([](PageHost& host, QWidget* parent) { return new TFormNetwork(host, parent); });
}

}  // namespace network

}  // namespace kelvane
