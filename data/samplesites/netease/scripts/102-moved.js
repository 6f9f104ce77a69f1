var g_p$=[{id:1021,s:0,ourl:'8/corvane_demo/102/mimi.png',murl:'8/corvane_demo/102/mimi_m.png',desc:'ядяд'},
{id:1022,s:0,ourl:'8/corvane_demo/102/wushui.jpg',desc:'ќзЋѓ'}];
