#pragma once

namespace velko {

// Why a token renewal gave no new token, as the network layer reports it.
enum class RenewalFailure {
    Refused,           // the service answered 401: the refresh token is dead
    ErrorStatus,       // any other failure status (400, 5xx, …)
    NoToken,           // a success answer without a token
    Offline,           // no network, or the connection broke (QNetworkReply: network session,
                       // remote host closed, temporary network failure)
    HostNotFound,      // name resolution failed
    ConnectionRefused, // nothing listens at the service's address
    TimedOut,          // the renewal's own deadline ran out, or the connection timed out
    TlsFailure,        // the peer could not prove it is the service
    Cancelled,         // the client stopped the request itself (shutdown, sign-out)
    OtherSendFailure,  // any other failure without an answer (proxy, protocol)
};

// Whether the stored refresh token must be removed after the failure. Only the service's
// refusal and a TLS failure remove it. Every failure to reach the service keeps it: being
// offline says nothing about the token, and removing it would end a valid session whenever
// the machine loses its connection. A TLS failure does: the token must not be offered
// again to a peer that could not prove who it is.
[[nodiscard]] constexpr bool removesRefreshToken(RenewalFailure failure)
{
    return failure == RenewalFailure::Refused || failure == RenewalFailure::TlsFailure;
}

// The failure for an answer with a non-success status.
[[nodiscard]] constexpr RenewalFailure renewalFailureForStatus(int status)
{
    return status == 401 ? RenewalFailure::Refused : RenewalFailure::ErrorStatus;
}

} // namespace velko
