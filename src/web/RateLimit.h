#pragma once
// One cap on the bytes per second the whole process receives, shared by every transfer of every
// worker: a token bucket that a transfer asks before it hands on the bytes it received. Users on
// a shared line cap a batch of thousands of pictures with it; 0 means no cap.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace RateLimit {

// The highest cap that can be set: 1024 MiB per second.
inline constexpr int64_t kHighestRate = int64_t(1024) * 1024 * 1024;

// Bytes per second from now on, for every transfer (0: no cap). Setting the same cap again
// changes nothing; a new cap starts with an empty bucket.
void SetBytesPerSecond(int64_t bytesPerSecond);
int64_t BytesPerSecond();

// Counts `bytes` as received and returns once the cap allows them: at once without a cap, else
// after the time they take at the cap behind what every transfer took before. Waits in steps of
// at most 50 ms; false as soon as `giveUp` says so before the cap allowed the bytes (the caller
// then ends its transfer: a stop ends transfers, it never lifts the cap).
bool Take(int64_t bytes, const std::function<bool()>& giveUp = {});

// "0", "500", "100k", "1.5M" (k and M are 1024-based, either case) -> bytes per second; nothing
// when the text is not such a rate or above kHighestRate.
std::optional<int64_t> ParseRate(const QString& text);
// The shortest text ParseRate reads back as the same rate: "0", "512", "100k", "2M".
QString RateText(int64_t bytesPerSecond);

} // namespace RateLimit
