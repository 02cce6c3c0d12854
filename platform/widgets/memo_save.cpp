#include "memo_save.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace zuvezuz {

namespace {

    // One per process: the three logs share it, as one file box would.
    QString& savedFolder()
    {
        static QString folder;
        return folder;
    }

} // namespace

bool saveMemoText(const MemoText& text, const QString& path, QString& error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    const bool written = text.writeUtf8(u"\r\n", [&file](QByteArrayView piece) {
        return file.write(piece.data(), piece.size()) == piece.size();
    });
    // commit() also reports a failed flush, so a full disk is not missed.
    if (!written || !file.commit()) {
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

QString lastSaveFolder() { return savedFolder().isEmpty() ? QDir::homePath() : savedFolder(); }

void rememberSaveFolder(const QString& savedPath)
{
    savedFolder() = QFileInfo(savedPath).absolutePath();
}

} // namespace zuvezuz
