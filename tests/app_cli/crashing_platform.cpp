// A platform plugin that crashes as Qt makes it, as a broken plugin or the driver below it may:
// the start-up's tests give it to the program as the platform to start on.
#include <QObject>

#include <csignal>

class CrashingPlatform : public QObject {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE "crashing_platform.json")

 public:
  CrashingPlatform() { std::raise(SIGSEGV); }
};

#include "crashing_platform.moc"
