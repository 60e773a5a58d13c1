// The two web panels on the table: the controls their views lie over, handed to the panels in
// plain terms, and their events: a loaded page moves its panel onto its place, a failure hides
// it for the rest of the run (the advertisement's placeholder picture comes back instead).
#include "table/main_form.h"
#include "table/table.h"
#include "toolkit/form.h"

namespace pelmark::table {

namespace {

bool& Failed(Client& c, int panel) { return panel == 1 ? c.table.Web1Failed : c.table.Web2Failed; }

}  // namespace

void WebDocumentComplete(Client& c, int panel) {
  if (!c.MainForm || (panel != 1 && panel != 2) || Failed(c, panel)) return;
  MainForm& f = *c.MainForm;
  ViewPlace& view = panel == 1 ? f.WebBrowser1 : f.WebBrowser2;
  const toolkit::Image& place = panel == 1 ? f.Bird : f.imgAd2;
  view.Move(place.Left(), place.Top());
  view.SetVisible(true);
  view.BringToFront();
}

void WebNavigateError(Client& c, int panel) {
  if (!c.MainForm || (panel != 1 && panel != 2)) return;
  MainForm& f = *c.MainForm;
  if (panel == 1) {
    f.WebBrowser1.SetVisible(false);
  } else {
    f.WebBrowser2.SetVisible(false);
    f.imgAd2.SetVisible(true);
  }
  Failed(c, panel) = true;
}

platform::WebPanels::PanelPlace PanelPlaceOver(toolkit::Control& place) {
  platform::WebPanels::PanelPlace p;
  p.NativeWindow = [&place]() -> void* {
    toolkit::FormView* view = place.OwnerForm().View();
    return view != nullptr ? view->NativeWindow() : nullptr;
  };
  p.Host = [&place](void* window) {
    if (toolkit::FormView* view = place.OwnerForm().View()) view->HostWindow(&place, window);
  };
  p.RunAsEvent = [&place](const std::function<void()>& report) { place.OwnerForm().RunAsEvent(report); };
  return p;
}

void WireWebPanels(Client& c) {
  if (!c.MainForm) return;
  c.web->Place(1, PanelPlaceOver(c.MainForm->WebBrowser1));
  c.web->Place(2, PanelPlaceOver(c.MainForm->WebBrowser2));
  // The view keeps no document of its own to re-bind: it refuses context menus on every page.
  c.web->events.DownloadComplete = [](int) {};
  c.web->events.DocumentComplete = [&c](int panel) { WebDocumentComplete(c, panel); };
  c.web->events.NavigateError = [&c](int panel) { WebNavigateError(c, panel); };
}

}  // namespace pelmark::table
