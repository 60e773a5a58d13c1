// The web engine module (libpelmark_web.so): the two web panels on Qt WebEngine. Loaded by the
// program at the first navigation, so that the engine's libraries and helper processes stay out
// of a client that never shows a page.
//
// The panels are a window onto pages we do not control, so they are kept narrow: only http and
// https are followed (the first load, redirects, links and frames alike), and a panel's page
// stays on the web host it was sent to (a redirect, link or script that leads elsewhere is
// refused); downloads are cancelled, new windows refused, permission requests denied, the
// context menu gone; an off-the-record profile writes nothing to disk.
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <array>
#include <memory>

#include "platform/web_engine_module.h"
#include "platform/web_host.h"

namespace pelmark::platform {

namespace {

bool WebScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

bool OnHost(const QUrl& url, const std::string& host) {
  return OnWebHost(url.toString(QUrl::FullyEncoded).toStdString(), host);
}

class PanelPage final : public QWebEnginePage {
 public:
  PanelPage(QWebEngineProfile* profile, QObject* parent, std::function<void()> refused)
      : QWebEnginePage(profile, parent), refused_(std::move(refused)) {}

  // The web host the page stays on from the next navigation on.
  void SetHost(std::string host) { host_ = std::move(host); }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    // The page itself stays on the host, however it is led away (a redirect included); its
    // frames may come from elsewhere, as the page chose them.
    if (WebScheme(url) && (!isMainFrame || OnHost(url, host_))) return true;
    // A refused page of its own is a failed load; a refused frame leaves the page as it is.
    if (isMainFrame) QTimer::singleShot(0, this, [f = refused_] { f(); });
    return false;
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

 private:
  std::function<void()> refused_;
  std::string host_;
};

class QtWebEngineModule final : public WebEngineModule {
 public:
  QtWebEngineModule(WebEventFn fn, void* context) : fn_(fn), context_(context) {
    // No storage name: off the record, nothing kept on disk.
    profile_ = std::make_unique<QWebEngineProfile>();
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile_->setSpellCheckEnabled(false);
    QWebEngineSettings* s = profile_->settings();
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    QObject::connect(profile_.get(), &QWebEngineProfile::downloadRequested,
                     [this](QWebEngineDownloadRequest* download) {
                       download->cancel();
                       Report(PanelOf(download->page()), kWebNavigateError);
                     });
  }

  ~QtWebEngineModule() override {
    // Pages go before their profile.
    for (auto& view : views_) delete view.data();
  }

  void* MakeView(int panel, void* parent) override {
    if ((panel != 1 && panel != 2) || parent == nullptr) return nullptr;
    auto* view = new QWebEngineView(static_cast<QWidget*>(parent));
    view->setContextMenuPolicy(Qt::NoContextMenu);
    view->setAcceptDrops(false);
    auto* page = new PanelPage(profile_.get(), view, [this, panel] { Report(panel, kWebNavigateError); });
    view->setPage(page);
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested,
                     [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                       page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                     });
    QObject::connect(page, &QWebEnginePage::loadingChanged, [this, panel](const QWebEngineLoadingInfo& info) {
      switch (info.status()) {
        case QWebEngineLoadingInfo::LoadSucceededStatus:
          if (info.isErrorPage()) {
            Report(panel, kWebNavigateError);
          } else {
            Report(panel, kWebDownloadComplete);
            Report(panel, kWebDocumentComplete);
          }
          break;
        case QWebEngineLoadingInfo::LoadFailedStatus: Report(panel, kWebNavigateError); break;
        default: break;
      }
    });
    views_[static_cast<std::size_t>(panel)] = view;
    return view;
  }

  void Navigate(int panel, const std::string& url, const std::string& host) override {
    if (panel != 1 && panel != 2) return;
    QWebEngineView* view = views_[static_cast<std::size_t>(panel)];
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    if (view == nullptr) return;
    if (!address.isValid() || !WebScheme(address) || !OnHost(address, host)) {
      Report(panel, kWebNavigateError);
      return;
    }
    static_cast<PanelPage*>(view->page())->SetHost(host);
    view->load(address);
  }

 private:
  int PanelOf(const QWebEnginePage* page) const {
    for (int panel = 1; panel <= 2; ++panel) {
      const QWebEngineView* view = views_[static_cast<std::size_t>(panel)];
      if (view != nullptr && view->page() == page) return panel;
    }
    return 0;
  }

  void Report(int panel, int event) {
    if (panel == 1 || panel == 2) fn_(context_, panel, event);
  }

  WebEventFn fn_;
  void* context_;
  std::unique_ptr<QWebEngineProfile> profile_;
  std::array<QPointer<QWebEngineView>, 3> views_{};
};

}  // namespace

}  // namespace pelmark::platform

extern "C" __attribute__((visibility("default"))) pelmark::platform::WebEngineModule* pelmark_create_web_engine(
    pelmark::platform::WebEventFn fn, void* context) {
  return new pelmark::platform::QtWebEngineModule(fn, context);
}
