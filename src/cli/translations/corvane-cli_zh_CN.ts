<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>corvane-cli</name>
    <message numerus="yes">
        <location filename="../CliWords.cpp" line="38"/>
        <source>Listed %n album(s).</source>
        <translation>
            <numerusform>获取相册列表完成，共%n个</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../CliWords.cpp" line="44"/>
        <source>Album %1 of %2: %3</source>
        <translation>正在下载第%1/%2个图集：%3</translation>
    </message>
</context>
</TS>
