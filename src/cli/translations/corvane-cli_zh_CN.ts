<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>corvane-cli</name>
    <message>
        <location filename="../CliWords.cpp" line="31"/>
        <source>downloaded</source>
        <translation>已下载</translation>
    </message>
    <message>
        <location filename="../CliWords.cpp" line="32"/>
        <source>partly downloaded</source>
        <translation>部分下载</translation>
    </message>
    <message>
        <location filename="../CliWords.cpp" line="33"/>
        <source>empty</source>
        <translation>空相册</translation>
    </message>
    <message>
        <location filename="../CliWords.cpp" line="34"/>
        <source>skipped</source>
        <translation>已跳过</translation>
    </message>
    <message>
        <location filename="../CliWords.cpp" line="35"/>
        <source>photo list failed</source>
        <translation>图片列表读取失败</translation>
    </message>
    <message>
        <location filename="../CliWords.cpp" line="36"/>
        <source>stopped</source>
        <translation>已终止</translation>
    </message>
    <message>
        <location filename="../CliWords.cpp" line="37"/>
        <source>download list written</source>
        <translation>已生成下载列表</translation>
    </message>
    <message numerus="yes">
        <location filename="../CliWords.cpp" line="54"/>
        <source>Listed %n album(s).</source>
        <translation>
            <numerusform>获取相册列表完成，共%n个</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../CliWords.cpp" line="60"/>
        <source>Album %1 of %2: %3</source>
        <translation>正在下载第%1/%2个图集：%3</translation>
    </message>
    <message>
        <location filename="../CliApp.cpp" line="93"/>
        <source>Stopping after the current step (press Ctrl-C again to quit at once)...</source>
        <translation>当前步骤完成后终止（再按一次 Ctrl-C 立即退出）……</translation>
    </message>
    <message>
        <location filename="../CliApp.cpp" line="164"/>
        <source>Note: some requests failed; %1.</source>
        <translation>注意：部分请求失败；%1。</translation>
    </message>
    <message>
        <location filename="../CliApp.cpp" line="166"/>
        <source>stopped by the user after %1 albums.</source>
        <translation>已由用户终止，已获取%1个相册。</translation>
    </message>
    <message>
        <location filename="../CliApp.cpp" line="190"/>
        <source>no albums were listed for %1 on site %2. Check the address and the site (--site); albums only friends may see need a login: log in with a browser and import its cookies with --cookies FILE.</source>
        <translation>在网站 %2 上没有获取到 %1 的相册。请检查地址和网站（--site）；仅好友可见的相册需要登录：用浏览器登录后以 --cookies FILE 导入其 Cookie。</translation>
    </message>
    <message>
        <location filename="../CliApp.cpp" line="375"/>
        <source>no supported service recognises %1; corvane-cli --help lists them.</source>
        <translation>没有支持的服务能识别 %1；corvane-cli --help 列出了支持的服务。</translation>
    </message>
    <message>
        <location filename="../CliApp.cpp" line="432"/>
        <source>Demo: every request is answered by the bundled sample service.</source>
        <translation>演示：所有请求都由自带的示例服务应答。</translation>
    </message>
    <message>
        <location filename="../CliReport.cpp" line="153"/>
        <source>album %1 %2: %3</source>
        <translation>相册 %1 %2：%3</translation>
    </message>
    <message>
        <location filename="../CliReport.cpp" line="209"/>
        <source>Simulated: %1 pictures of %2 albums%3 would be saved under %4; nothing was downloaded.</source>
        <translation>模拟：%2个相册%3的%1张图片将保存在 %4 下；没有下载任何文件。</translation>
    </message>
    <message>
        <location filename="../CliReport.cpp" line="227"/>
        <source>pictures: %1.</source>
        <translation>图片：%1。</translation>
    </message>
    <message>
        <location filename="../CliReport.cpp" line="228"/>
        <source>stopped by the user; what was downloaded so far stays under %1.</source>
        <translation>已由用户终止；已下载的文件保留在 %1 下。</translation>
    </message>
    <message>
        <location filename="../CliReport.cpp" line="255"/>
        <source>%1 of %2 pictures were not saved (%3); run the same download again to fetch only the missing ones.</source>
        <translation>%2张图片中有%1张未保存（%3）；再次运行同样的下载即可只获取缺少的图片。</translation>
    </message>
    <message>
        <location filename="../CliReport.cpp" line="265"/>
        <source>Done: %1 pictures of %2 albums%3 (%4), saved under %5; albums: %6.</source>
        <translation>下载完毕：%2个相册%3共%1张图片（%4），保存在 %5 下；相册：%6。</translation>
    </message>
    <message>
        <location filename="../CliView.cpp" line="42"/>
        <source>  -&gt; answered no: standard input is not a terminal (pass --yes to answer yes).</source>
        <translation>  -&gt; 已回答“否”：标准输入不是终端（加 --yes 则回答“是”）。</translation>
    </message>
    <message>
        <location filename="../CliView.cpp" line="45"/>
        <source>  -&gt; answered yes (--yes).</source>
        <translation>  -&gt; 已回答“是”（--yes）。</translation>
    </message>
    <message>
        <location filename="../CliView.cpp" line="46"/>
        <source>  -&gt; answered no (--no).</source>
        <translation>  -&gt; 已回答“否”（--no）。</translation>
    </message>
    <message>
        <location filename="../CliView.cpp" line="52"/>
        <source>About album &quot;%1&quot;:</source>
        <translation>关于相册“%1”：</translation>
    </message>
    <message>
        <location filename="../CliView.cpp" line="81"/>
        <source>Login needed at %1. There is no login window without a screen: open that page in a browser, log in (or enter the album&apos;s password there), export the site&apos;s cookies to a cookies.txt file and run again with --cookies FILE.</source>
        <translation>需要在 %1 登录。没有屏幕就没有登录窗口：请在浏览器中打开该页面并登录（或在那里输入相册密码），把该网站的 Cookie 导出为 cookies.txt 文件，然后加 --cookies FILE 再运行一次。</translation>
    </message>
    <message>
        <location filename="../CliView.cpp" line="86"/>
        <source>the service&apos;s login page</source>
        <translation>该服务的登录页</translation>
    </message>
    <message>
        <location filename="../RunSummary.cpp" line="11"/>
        <source>%1 saved</source>
        <translation>保存%1张</translation>
    </message>
    <message>
        <location filename="../RunSummary.cpp" line="12"/>
        <source>%1 already there</source>
        <translation>已存在%1张</translation>
    </message>
    <message>
        <location filename="../RunSummary.cpp" line="13"/>
        <source>%1 skipped (size limits)</source>
        <translation>跳过%1张（大小限制）</translation>
    </message>
    <message>
        <location filename="../RunSummary.cpp" line="14"/>
        <source>%1 failed</source>
        <translation>失败%1张</translation>
    </message>
    <message>
        <location filename="../RunSummary.cpp" line="15"/>
        <source>%1 not tried</source>
        <translation>未尝试%1张</translation>
    </message>
</context>
</TS>
