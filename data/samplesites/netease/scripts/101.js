var g_p$=[{id:1011,s:0,ourl:'12/photo/corvane_demo/101/duanqiao.jpg',ow:64,oh:48,murl:'12/photo/corvane_demo/101/duanqiao_m.jpg',surl:'12/photo/corvane_demo/101/duanqiao_s.jpg',desc:'¶ÏÇÅ²ÐÑ©',t:1369440001000},
{id:1012,s:0,ourl:'',ow:0,oh:0,murl:'5/corvane_demo/101/sudi_m.jpg',surl:'5/corvane_demo/101/sudi_s.jpg',desc:'ËÕµÌ´ºÏþ',t:1369440002000},
{id:1013,s:0,surl:'5/corvane_demo/101/leifeng_s.jpg',t:1369440003000},
{id:1014,s:0,qurl:'5/corvane_demo/101/gone_q.jpg',desc:'ÒÑÉ¾³ýµÄÕÕÆ¬',t:1369440004000},
{id:1015,s:0,ourl:'/photo/corvane_demo/101/duanqiao2.jpg',ow:48,oh:64,desc:'¶ÏÇÅ²ÐÑ©',t:1369440005000}];
