<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>corvane-cli</name>
    <message numerus="yes">
        <location filename="../CliWords.cpp" line="54"/>
        <source>Listed %n album(s).</source>
        <translation>
            <numerusform>Listed %n album.</numerusform>
            <numerusform>Listed %n albums.</numerusform>
        </translation>
    </message>
</context>
</TS>
