#include "viewer/xdg_mail_client.h"

#include <QProcess>
#include <QStringList>

#include "platform/xdg_mail.h"

namespace hintarium {

void XdgMail::Send(const MailMessage& message, Finished finished) {
  std::vector<std::string> command = MailCommand(message);
  QStringList arguments;
  for (size_t i = 1; i < command.size(); ++i) arguments << QString::fromStdString(command[i]);
  // Not owned by any window: a mail client that is still open when the program ends keeps
  // running on its own.
  auto* process = new QProcess;
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->setStandardInputFile(QProcess::nullDevice());
  QObject::connect(
      process, &QProcess::finished, process,
      [process, finished](int exit_code, QProcess::ExitStatus status) {
        finished(MailResultOfExitCode(status == QProcess::NormalExit ? exit_code : -1));
        process->deleteLater();
      });
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, finished](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart)
                       return;  // a crash ends in finished() as well
                     finished(MailResult::kLogonFailure);
                     process->deleteLater();
                   });
  process->start(QString::fromStdString(command[0]), arguments);
}

}  // namespace hintarium
