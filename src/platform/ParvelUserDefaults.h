#pragma once

#include "base/Bytes.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QSettings;

namespace parvel {

// The user's defaults: a persistent dictionary of booleans, texts and bytes by key. Main thread only.
class ParvelUserDefaults {
public:
    // The per-user store of organisation "Halvern Software", application "Parvel". Its location is fixed at
    // first use, so tests call QStandardPaths::setTestModeEnabled (or QSettings::setPath) before that.
    static ParvelUserDefaults& standard();

    // A store in the INI file at filePath.
    explicit ParvelUserDefaults(const QString& filePath);
    ~ParvelUserDefaults();
    ParvelUserDefaults(const ParvelUserDefaults&) = delete;
    ParvelUserDefaults& operator=(const ParvelUserDefaults&) = delete;

    // An absent key reads false.
    bool boolForKey(std::string_view key) const;
    void setBool(std::string_view key, bool value);

    std::optional<std::string> stringForKey(std::string_view key) const;
    void setString(std::string_view key, std::string_view value);

    std::optional<Bytes> dataForKey(std::string_view key) const;
    void setData(std::string_view key, ByteView value);

    bool hasKey(std::string_view key) const;
    void removeKey(std::string_view key);
    // Writes pending changes to disk now (they are also written on destruction and by Qt's event loop).
    void synchronize();

    QString filePath() const;

private:
    explicit ParvelUserDefaults(std::unique_ptr<QSettings> settings);
    std::unique_ptr<QSettings> settings_;
};

} // namespace parvel
