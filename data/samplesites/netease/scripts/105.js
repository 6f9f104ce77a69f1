var g_p$=[{id:1051,s:0,murl:'9/corvane_demo/105/juhui_m.jpg',desc:'¾Û»á'}];
