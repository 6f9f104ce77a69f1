var g_p$=[{id:1061,s:0,ourl:'9/corvane_demo/106/mimi1.jpg',desc:'ÃØÃÜÒ»'},
{id:1062,s:0,ourl:'9/corvane_demo/106/mimi2.jpg',desc:'ÃØÃÜ¶ş'}];
