var g_p$=[{id:1041,s:0,ourl:'9/corvane_demo/104/riji1.jpg',desc:'日记一'},
{id:1042,s:0,ourl:'9/corvane_demo/104/riji2.jpg',desc:'日记二'}];
