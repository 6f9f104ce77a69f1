#pragma once
// How the window words what the engine says: the reasons of failed requests in Chinese
// (the engine keeps short English texts, which the command line shows as they are), the
// punctuation of message texts in the Chinese form, and one title for every message box.

#include <QString>

// The message boxes of the window all carry the program's name.
QString MessageBoxTitle(); // "Corvane"

// A failure reason of the engine ("HTTP 404", "timed out (no data for 10 s)",
// "write error: Not a directory", …) in Chinese; a reason it does not know stays as it is.
QString ChineseReason(const QString& reason);

// A status or message text with every English reason inside it in Chinese: the texts
// "请求失败：host（reason）" and "…写入图片（reason）…" carry one in full-width brackets.
QString WithChineseReasons(const QString& text);

// The web layer's reason why a certificate file cannot be trusted ("cannot read PATH: REASON",
// "PATH holds no PEM certificate") in Chinese; another text stays as it is.
QString ChineseCaFileError(const QString& error);
// Why the certificate file at `path` cannot be trusted, in the window's words; empty when it can.
QString CaFileProblem(const QString& path);

// A message box text of the engine as the window shows it: its reasons in Chinese, also those
// of the certificate file ("证书文件不可用：…").
QString ChineseMessageText(const QString& text);

// The listing's "请求失败：host（reason）" as the window shows it: after a listing that found
// albums it was one page of several (a category of the owner that is gone), so the line says the
// list may lack some albums rather than that the listing failed. Other texts stay as they are.
QString ListingFailureInContext(const QString& text, int albumsListed);

// ASCII commas, question marks, exclamation marks, colons and semicolons between Chinese
// characters (or after one at the end of a line) take their full-width form ("模式转换未完成,是否中断?" →
// "模式转换未完成，是否中断？").
QString ChinesePunctuation(const QString& text);

// A line that explains the next message box of the window (the settings dialog names the
// field and range behind its "参数错误"); window thread only. Take returns it once.
void SetMessageDetail(const QString& detail);
QString TakeMessageDetail();
