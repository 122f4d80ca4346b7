#pragma once

#include <QLatin1String>

// The names of everything the client keeps on this machine.
namespace velko::StorageKeys {

// Secure store.
inline constexpr QLatin1String TOKEN{"token"};
inline constexpr QLatin1String REFRESH_TOKEN{"refresh_token"};
inline constexpr QLatin1String PIN_HASH{"velko_pin_hash"};
inline constexpr QLatin1String SAVED_PASSWORD{"saved_password"};

// Plain store.
inline constexpr QLatin1String TOKEN_EXPIRES_AT{"token_expires_at"};
inline constexpr QLatin1String TENANT_ID{"tenant_id"};
inline constexpr QLatin1String USER_ID{"user_id"};
inline constexpr QLatin1String LANGUAGE{"quillary_language"};
inline constexpr QLatin1String THEME{"quillary_theme"};
inline constexpr QLatin1String TRANSLATION_CACHE{"quillary_translation_cache"};
inline constexpr QLatin1String EMAIL_SYNCING{"email_syncing"};
inline constexpr QLatin1String SYNCING_INTEGRATION{"syncing_integration"};
inline constexpr QLatin1String SYNC_START_TIME{"sync_start_time"};
inline constexpr QLatin1String SECURITY_METHOD{"velko_security_method"};
inline constexpr QLatin1String BIOMETRIC_ENABLED{"velko_biometric_enabled"};
inline constexpr QLatin1String SAVED_EMAIL{"saved_email"};
inline constexpr QLatin1String APP_MODE{"velko_app_mode"};
inline constexpr QLatin1String WELCOME_WIZARD_SHOWN{"welcome_wizard_shown"};
inline constexpr QLatin1String ONBOARDING_STATUS{"velko_onboarding_status"};
inline constexpr QLatin1String BRIEFING_SETTINGS{"briefing_settings"};
inline constexpr QLatin1String DAILY_OVERVIEW_PERIOD{"dailyOverviewPeriod"};
inline constexpr QLatin1String DAILY_OVERVIEW_TONE{"dailyOverviewTone"};
inline constexpr QLatin1String DEALS_BOARD_SETTINGS{"dealsBoardSettings"};
inline constexpr QLatin1String DEALS_VIEW_MODE{"dealsViewMode"};
inline constexpr QLatin1String VISIBLE_STAGES{"visibleStages"};
// Set when a sign-out could not take the secrets out of the keychain; the next start
// removes them before anything reads them.
inline constexpr QLatin1String SECRETS_REMOVAL_PENDING{"velko_secrets_removal_pending"};

// Session store (per launch).
inline constexpr QLatin1String SPLASH_SHOWN{"__velko_splash_shown__"};

} // namespace velko::StorageKeys

// Keys of the data cache.
namespace velko::CacheKeys {
inline constexpr QLatin1String PROFILE_USER{"profile:user"};
inline constexpr QLatin1String PROFILE_TENANT{"profile:tenant"};
inline constexpr QLatin1String ORG_DATA{"org:data"};
inline constexpr QLatin1String AGENTS_LIST{"agents:list"};
inline constexpr QLatin1String CALENDAR_CONNECTED{"calendar:connected"};
inline constexpr QLatin1String DEALS_LIST{"deals:list"};
} // namespace velko::CacheKeys
