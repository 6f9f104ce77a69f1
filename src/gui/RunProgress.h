#pragma once
// The bar of the whole download run under the album's bar: pictures done of the pictures
// known so far, the speed (pictures and bytes a second), the time left and the bytes saved. A new listing or run starts it again.

#include <QElapsedTimer>
#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;

class RunProgress : public QWidget {
    Q_OBJECT
public:
    explicit RunProgress(QWidget* parent = nullptr);

    // Empty bar, no texts (a listing starts, the window opens).
    void Reset();
    // A download or retry run starts: the clock of the speed starts with it.
    void Start();
    // done of known pictures (known grows while later albums' photo lists are read). While an
    // album whose count the listing did not give is still to be read, the total is not final:
    // the bar says "at least" so that nobody takes it for the end.
    void Update(int done, int known, bool totalFinal = true);
    // The bytes the run has saved so far: "保存12.3 MB", and the byte speed with the next Update.
    void SetBytes(qint64 bytes);
    // The run holds still: the speed says 已暂停 and the time left waits. On resume the speed
    // is taken afresh, from the pictures done by then.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    // The run ended; seconds it took.
    qint64 Finish();
    bool Running() const { return running_; }

    QProgressBar* Bar() const { return bar_; }
    QLabel* CountLabel() const { return count_; } // "全部 d/n"
    QLabel* SpeedLabel() const { return speed_; } // "1.5张/秒 320 KB/s，剩余约12秒"
    QLabel* BytesLabel() const { return bytes_; } // "保存12.3 MB"

    // Milliseconds since some fixed moment; tests hand in their own clock.
    using Clock = std::function<qint64()>;
    void SetClock(Clock clock) { clock_ = std::move(clock); }

    // "约12秒", "约3分05秒", "约1小时02分".
    static QString DurationText(qint64 seconds);
    // "512 B", "12.3 KB", "12.3 MB", "1.5 GB" (of 1024).
    static QString ByteText(qint64 bytes);
    // "0.5 KB/s", "320 KB/s", "1.5 MB/s": kilobytes below a megabyte a second.
    static QString ByteSpeedText(double bytesPerSecond);

private:
    qint64 Now() const;

    QProgressBar* bar_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* speed_ = nullptr;
    QLabel* bytes_ = nullptr;
    Clock clock_;
    QElapsedTimer timer_;
    bool running_ = false;
    bool paused_ = false;
    int lastDone_ = 0;
    qint64 savedBytes_ = 0;
    qint64 startMs_ = 0;
    // What was done at a moment of the last seconds: the speed is taken over them.
    struct Sample {
        qint64 ms;
        int done;
        qint64 bytes;
    };
    QList<Sample> samples_;
};
