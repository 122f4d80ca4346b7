#pragma once

#include <QCoroTask>
#include <QJsonObject>

#include "../apiresult.h"

namespace velko {

// The service operations the preferences read and mirror to. The catalogue implements it;
// tests script it.
class PreferencesApi
{
public:
    virtual ~PreferencesApi() = default;
    virtual QCoro::Task<ApiResult> getUserPreferences() = 0;
    virtual QCoro::Task<ApiResult> updateUserPreferences(QJsonObject fields) = 0;
    virtual QCoro::Task<ApiResult> getUserProfile() = 0;
    virtual QCoro::Task<ApiResult> updateUserProfile(QJsonObject fields) = 0;
};

} // namespace velko
